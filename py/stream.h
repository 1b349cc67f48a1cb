/*
 * The stream protocol: one record, reached through a type's protocol slot,
 * for everything that reads or writes bytes. read and write answer the bytes
 * moved, or QX_STREAM_ERROR with an errno (the RTOS's newlib numbers) in
 * *errcode; a read of 0 bytes is the end of the stream. The Python-facing
 * methods below are shared by every stream class; they turn errors into
 * OSError, except EAGAIN (no data now), which becomes None or a short result.
 * Text streams hand out str, made by the UTF-8-checking constructor.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "py/objfun.h"

typedef qx_int_t qx_off_t;

constexpr qx_uint_t QX_STREAM_ERROR = static_cast<qx_uint_t>(-1);

struct qx_stream_p_t {
    uint16_t name;  // 0: the stream protocol
    qx_uint_t (*read)(qx_obj_t obj, void* buf, qx_uint_t size, int* errcode);
    qx_uint_t (*write)(qx_obj_t obj, const void* buf, qx_uint_t size, int* errcode);
    qx_uint_t (*ioctl)(qx_obj_t obj, qx_uint_t request, uintptr_t arg, int* errcode);
    uint8_t is_text : 1;
    uint8_t pyserial_readinto_compatibility : 1;
    uint8_t pyserial_read_compatibility : 1;
    uint8_t pyserial_dont_return_none_compatibility : 1;
};

// ioctl requests (3, poll, belongs to select).
enum : qx_uint_t {
    QX_STREAM_FLUSH = 1,
    QX_STREAM_SEEK = 2,
    QX_STREAM_POLL = 3,
    QX_STREAM_CLOSE = 4,
};
constexpr int QX_SEEK_SET = 0;
constexpr int QX_SEEK_CUR = 1;
constexpr int QX_SEEK_END = 2;
struct qx_stream_seek_t {
    qx_off_t offset;  // replaced by the new position
    int whence;
};

constexpr int QX_EAGAIN = 11;
constexpr int QX_EINVAL = 22;

// qx_stream_rw flags.
enum : unsigned {
    QX_STREAM_RW_READ = 0,
    QX_STREAM_RW_ONCE = 1,
    QX_STREAM_RW_WRITE = 2,
};
// qx_get_stream_raise needs.
enum : unsigned {
    QX_STREAM_OP_READ = 1,
    QX_STREAM_OP_WRITE = 2,
    QX_STREAM_OP_IOCTL = 4,
};

const qx_stream_p_t* qx_get_stream(qx_obj_t obj);
const qx_stream_p_t* qx_get_stream_raise(qx_obj_t obj, unsigned needs);
qx_uint_t qx_stream_rw(qx_obj_t obj, void* buf, qx_uint_t size, int* errcode, unsigned flags);
qx_obj_t qx_stream_write(qx_obj_t obj, const void* buf, size_t len, unsigned flags);
void qx_stream_write_adaptor(void* self, const char* buf, size_t len);
qx_off_t qx_stream_seek(qx_obj_t obj, qx_off_t offset, int whence, int* errcode);
qx_obj_t qx_stream_close(qx_obj_t obj);
qx_obj_t qx_stream_flush(qx_obj_t obj);
qx_obj_t qx_stream_unbuffered_iter(qx_obj_t obj);

extern const qx_obj_fun_builtin_var_t qx_stream_read_obj;
extern const qx_obj_fun_builtin_var_t qx_stream_readinto_obj;
extern const qx_obj_fun_builtin_var_t qx_stream_unbuffered_readline_obj;
extern const qx_obj_fun_builtin_fixed_t qx_stream_unbuffered_readlines_obj;
extern const qx_obj_fun_builtin_var_t qx_stream_write_obj;
extern const qx_obj_fun_builtin_var_t qx_stream_seek_obj;
extern const qx_obj_fun_builtin_fixed_t qx_stream_tell_obj;
extern const qx_obj_fun_builtin_fixed_t qx_stream_flush_obj;
extern const qx_obj_fun_builtin_fixed_t qx_stream_close_obj;
extern const qx_obj_fun_builtin_var_t qx_stream___exit___obj;
