/*
 * ulab.utils: float arrays from buffers of 16- and 32-bit integers (a
 * sensor's or a microphone's raw samples), and the spectrogram (in fft.cpp).
 *
 * The buffers are outside input: any length, offset and count is checked
 * before a pointer is made from it, and the elements are read byte by byte,
 * so an odd address or a buffer of the wrong length never faults.
 */
#include "extmod/ulab/functions.h"
#include "py/argcheck.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// One little-endian (or, swapped, big-endian) element of `size` bytes as a float.
float element(const uint8_t* p, size_t size, bool is_signed, bool swapped) {
    uint32_t v = 0;
    for (size_t i = 0; i < size; ++i) {
        v |= static_cast<uint32_t>(p[swapped ? size - 1 - i : i]) << (8 * i);
    }
    if (!is_signed) {
        return static_cast<float>(v);
    }
    if (size == 2) {
        return static_cast<float>(static_cast<int16_t>(v));
    }
    return static_cast<float>(static_cast<int32_t>(v));
}

qx_obj_t from_buffer(size_t size, bool is_signed, size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    static const qx_arg_t allowed[] = {
        {QX_QSTR_buffer, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_count, QX_ARG_INT, qx_arg_default_int(-1)},
        {QX_QSTR_offset, QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_out, QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_byteswap, QX_ARG_BOOL, qx_arg_default_bool(false)},
    };
    qx_arg_val_t args[5];
    qx_arg_parse_all(n_args, pos, kw, 5, allowed, args);
    qx_buffer_info_t info;
    qx_get_buffer_raise(args[0].u_obj, &info, QX_BUFFER_READ);
    qx_int_t offset = args[2].u_int;
    if (offset < 0 || static_cast<size_t>(offset) > info.len) {
        qx_raise_ValueError(QX_ERROR_TEXT("offset must be non-negative and no greater than buffer length"));
    }
    size_t avail = (info.len - static_cast<size_t>(offset)) / size;
    qx_int_t count = args[1].u_int;
    if (count >= 0 && static_cast<size_t>(count) > avail) {
        qx_raise_ValueError(QX_ERROR_TEXT("buffer is smaller than requested size"));
    }
    size_t n = count < 0 ? avail : static_cast<size_t>(count);
    ulab_ndarray_t* out;
    if (args[3].u_obj == qx_const_none) {
        out = ulab_new_1d(ULAB_FLOAT, n);
    } else {
        out = ulab_from_obj(args[3].u_obj, 0);
        if (out->dtype != ULAB_FLOAT || out->ndim != 1 || out->size != n || !ulab_is_contiguous(out) ||
            !out->writable) {
            qx_raise_ValueError(QX_ERROR_TEXT("out must be a writable 1-d float array of the element count"));
        }
    }
    const uint8_t* p = static_cast<const uint8_t*>(info.buf) + offset;
    for (size_t i = 0; i < n; ++i) {
        float v = element(p + i * size, size, is_signed, args[4].u_bool);
        memcpy(out->data + i * sizeof v, &v, sizeof v);
    }
    return out;
}

qx_obj_t from_int16(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) { return from_buffer(2, true, n_args, pos, kw); }
qx_obj_t from_uint16(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) { return from_buffer(2, false, n_args, pos, kw); }
qx_obj_t from_int32(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) { return from_buffer(4, true, n_args, pos, kw); }
qx_obj_t from_uint32(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) { return from_buffer(4, false, n_args, pos, kw); }

}  // namespace

QX_DEFINE_CONST_FUN_OBJ_KW(ulab_from_int16_buffer_obj, 1, from_int16);
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_from_uint16_buffer_obj, 1, from_uint16);
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_from_int32_buffer_obj, 1, from_int32);
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_from_uint32_buffer_obj, 1, from_uint32);
