/*
 * The interfaces of neighbouring layers that the typed buffers, the deque and
 * the in-memory streams call beyond py/objdeps.h, py/objint.h and py/objstr.h:
 * the shared str/bytes method table, hex, and the stream protocol. They are
 * declared here under the names those layers use, until their own headers are
 * in this tree; nothing here is implemented by these types.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/map.h"
#include "py/objdeps.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/vstr.h"

// str and bytes beyond py/objstr.h.
qx_obj_t qx_obj_bytes_hex(size_t n_args, const qx_obj_t* args, const qx_obj_type_t* type);
// The method table that str, bytes, bytearray and array share by windows of it.
constexpr size_t QX_STR_BYTES_LOCALS_TABLE_LEN = 32;
extern const qx_rom_map_elem_t array_bytearray_str_bytes_locals_table[QX_STR_BYTES_LOCALS_TABLE_LEN];

// The stream protocol.
struct qx_stream_p_t {
    uint16_t name;
    qx_uint_t (*read)(qx_obj_t obj, void* buf, qx_uint_t size, int* errcode);
    qx_uint_t (*write)(qx_obj_t obj, const void* buf, qx_uint_t size, int* errcode);
    qx_uint_t (*ioctl)(qx_obj_t obj, qx_uint_t request, uintptr_t arg, int* errcode);
    uint8_t is_text : 1;
    uint8_t pyserial_readinto_compatibility : 1;
    uint8_t pyserial_read_compatibility : 1;
    uint8_t pyserial_dont_return_none_compatibility : 1;
};
constexpr qx_uint_t QX_STREAM_ERROR = static_cast<qx_uint_t>(-1);
enum : qx_uint_t {
    QX_STREAM_FLUSH = 1,
    QX_STREAM_SEEK = 2,
    QX_STREAM_POLL = 3,
    QX_STREAM_CLOSE = 4,
};
constexpr int QX_SEEK_SET = 0;
constexpr int QX_SEEK_CUR = 1;
constexpr int QX_SEEK_END = 2;
typedef qx_int_t qx_off_t;
struct qx_stream_seek_t {
    qx_off_t offset;  // replaced by the new position
    int whence;
};
extern const qx_obj_fun_builtin_var_t qx_stream_read_obj;
extern const qx_obj_fun_builtin_var_t qx_stream_readinto_obj;
extern const qx_obj_fun_builtin_var_t qx_stream_unbuffered_readline_obj;
extern const qx_obj_fun_builtin_var_t qx_stream_write_obj;
extern const qx_obj_fun_builtin_var_t qx_stream_seek_obj;
extern const qx_obj_fun_builtin_fixed_t qx_stream_tell_obj;
extern const qx_obj_fun_builtin_fixed_t qx_stream_flush_obj;
extern const qx_obj_fun_builtin_fixed_t qx_stream_close_obj;
extern const qx_obj_fun_builtin_var_t qx_stream___exit___obj;
qx_obj_t qx_stream_unbuffered_iter(qx_obj_t self);
