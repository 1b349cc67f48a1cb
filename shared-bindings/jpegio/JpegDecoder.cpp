/*
 * jpegio.JpegDecoder: open() reads a JPEG's headers from a path, a binary
 * stream or a readable buffer and answers its size; decode() then draws it
 * into a Bitmap once, after which the source is let go.
 */
#include "extmod/vfs.h"
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdict.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-bindings/jpegio/__init__.h"
#include "shared-module/jpegio/JpegDecoder.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Checks and converts Python arguments, then hands them to the shared decoder, which does the JPEG
// work. open() chooses between two kinds of source, a file object or a buffer, and turns a path
// into a file object first. decode() reduces its options to a destination point, a crop rectangle
// and two skip indexes, then makes one call. The positions and crop limits are checked against the
// bitmap's size, so the bitmap is type-checked before them.
jpegio_jpegdecoder_obj_t* native(qx_obj_t self_in) {
    return static_cast<jpegio_jpegdecoder_obj_t*>(QX_OBJ_TO_PTR(self_in));
}

qx_obj_t jpegdecoder_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_software_ok };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_software_ok, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(true)},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, QX_ARRAY_SIZE(allowed), allowed, args);
    // The finaliser lets the collector run __del__, which the table below maps to deinit, on a
    // decoder the program dropped without releasing.
    auto* self = qx_obj_malloc_with_finaliser<jpegio_jpegdecoder_obj_t>(type);
    common_hal_jpegio_jpegdecoder_construct(self, args[ARG_software_ok].u_bool);
    return self;
}

// Tells whether obj can supply raw bytes through the stream protocol. The tests run left to right,
// so an object without the protocol stops at the null check and is not dereferenced.
bool is_binary_reader(qx_obj_t obj) {
    const qx_stream_p_t* stream = qx_get_stream(obj);
    return stream != nullptr && stream->read != nullptr && !stream->is_text;
}

qx_obj_t jpegdecoder_open(qx_obj_t self_in, qx_obj_t data_source) {
    jpegio_jpegdecoder_obj_t* self = native(self_in);
    // A path is opened in "rb" mode and replaced by the resulting file object, which then passes
    // through the same stream test as one the caller opened.
    if (qx_obj_is_str(data_source)) {
        qx_obj_t open_args[2] = {data_source, QX_OBJ_NEW_QSTR(QX_QSTR_rb)};
        data_source = qx_vfs_open(2, open_args, nullptr);
    }
    // Streams are tried before buffers, so an object that offers both is read as a file.
    if (is_binary_reader(data_source)) {
        return common_hal_jpegio_jpegdecoder_set_source_file(self, data_source);
    }
    // The probe only finds out whether the object can be read as a buffer. Its pointer and length
    // are dropped, and the object itself is passed on.
    qx_buffer_info_t probe;
    if (qx_get_buffer(data_source, &probe, QX_BUFFER_READ)) {
        return common_hal_jpegio_jpegdecoder_set_source_buffer(self, data_source);
    }
    // A text-mode file also ends up here, unless it happens to expose a readable buffer.
    qx_raise_TypeError_varg(QX_ERROR_TEXT("%q must be of type %q, %q, or %q, not %q"), QX_QSTR_data_source,
                            QX_QSTR_str, QX_QSTR_BytesIO, QX_QSTR_ReadableBuffer, qx_obj_get_type(data_source)->name);
}
QX_DEFINE_CONST_FUN_OBJ_2(jpegdecoder_open_obj, jpegdecoder_open);

// The end of a crop side: None is the destination's side.
qx_int_t crop_end(qx_obj_t value, qx_int_t start, qx_int_t side, qstr name) {
    if (value == qx_const_none) {
        return side;
    }
    // Both limits are allowed: with start 10 and side 64, the end may be 10 (an empty span) up to
    // 64.
    return qx_arg_validate_int_range(qx_obj_get_int(value), start, side, name);
}

// A skip index: None, or any int (its low 32 bits).
uint32_t skip_index(qx_obj_t value, bool* none) {
    *none = value == qx_const_none;
    // None and a real index 0 both return 0, so callers must look at the flag to tell them apart.
    // Truncation keeps the low bits instead of raising, so -1 becomes 0xFFFFFFFF.
    return *none ? 0 : static_cast<uint32_t>(qx_obj_get_int_truncated(value));
}

qx_obj_t jpegdecoder_decode(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    enum { ARG_bitmap, ARG_scale, ARG_x, ARG_y, ARG_x1, ARG_y1, ARG_x2, ARG_y2, ARG_skip_source_index,
           ARG_skip_dest_index };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_bitmap, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_scale, QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_x, QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_y, QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_x1, QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_y1, QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_x2, QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_y2, QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_skip_source_index, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_skip_dest_index, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    // pos[0] is the decoder itself, so parsing starts one place later with one argument fewer.
    qx_arg_parse_all(n_args - 1, pos + 1, kw_args, QX_ARRAY_SIZE(allowed), allowed, args);
    qx_obj_t bitmap_obj = qx_arg_validate_type(args[ARG_bitmap].u_obj, &displayio_bitmap_type, QX_QSTR_bitmap);
    auto* bitmap = static_cast<displayio_bitmap_t*>(QX_OBJ_TO_PTR(bitmap_obj));
    qx_int_t w = bitmap->width;
    qx_int_t h = bitmap->height;
    int scale = static_cast<int>(qx_arg_validate_int_range(args[ARG_scale].u_int, 0, 3, QX_QSTR_scale));
    // The upper limit is the width itself, not the last column: on a bitmap 64 pixels wide, x may
    // be 0 to 64.
    qx_int_t x = qx_arg_validate_int_range(args[ARG_x].u_int, 0, w, QX_QSTR_x);
    qx_int_t y = qx_arg_validate_int_range(args[ARG_y].u_int, 0, h, QX_QSTR_y);
    qx_int_t x1 = qx_arg_validate_int_range(args[ARG_x1].u_int, 0, w, QX_QSTR_x1);
    // The checked x1 is the lower limit for x2, so x1 has to be validated first. With a width of
    // 64 and x1 at 16, x2 may be 16 to 64, and None gives 64.
    qx_int_t x2 = crop_end(args[ARG_x2].u_obj, x1, w, QX_QSTR_x2);
    qx_int_t y1 = qx_arg_validate_int_range(args[ARG_y1].u_int, 0, h, QX_QSTR_y1);
    qx_int_t y2 = crop_end(args[ARG_y2].u_obj, y1, h, QX_QSTR_y2);
    bool source_none = true;
    bool dest_none = true;
    uint32_t source_skip = skip_index(args[ARG_skip_source_index].u_obj, &source_none);
    uint32_t dest_skip = skip_index(args[ARG_skip_dest_index].u_obj, &dest_none);
    // Narrowing to int16_t comes after the range checks, so the four values fit as long as the
    // bitmap's sides do.
    bitmaptools_rect_t lim = {static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
                         static_cast<int16_t>(y2)};
    common_hal_jpegio_jpegdecoder_decode_into(native(pos[0]), bitmap, scale, static_cast<int16_t>(x),
                                              static_cast<int16_t>(y), lim, source_skip, source_none, dest_skip,
                                              dest_none);
    return qx_const_none;
}
// The 2 is the minimum number of positional arguments, self and the bitmap, so n_args - 1 in the
// function is at least 1.
QX_DEFINE_CONST_FUN_OBJ_KW(jpegdecoder_decode_obj, 2, jpegdecoder_decode);

qx_obj_t jpegdecoder_deinit(qx_obj_t self_in) {
    common_hal_jpegio_jpegdecoder_deinit(native(self_in));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(jpegdecoder_deinit_obj, jpegdecoder_deinit);

// __del__ and deinit share one function, so a decoder released by hand is released again when it
// is collected. The shared deinit has to accept that second call.
const qx_rom_map_elem_t jpegdecoder_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___del__), QX_ROM_PTR(&jpegdecoder_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR_decode), QX_ROM_PTR(&jpegdecoder_decode_obj)},
    {QX_ROM_QSTR(QX_QSTR_deinit), QX_ROM_PTR(&jpegdecoder_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR_open), QX_ROM_PTR(&jpegdecoder_open_obj)},
};
QX_DEFINE_CONST_DICT(jpegdecoder_locals_dict, jpegdecoder_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(jpegio_jpegdecoder_type, QX_QSTR_JpegDecoder, 0,
                         QX_SLOT(make_new, jpegdecoder_make_new), QX_SLOT(locals_dict, &jpegdecoder_locals_dict));
