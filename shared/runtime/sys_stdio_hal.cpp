/*
 * The console's stream objects. Each is constant data holding its
 * descriptor: 0 reads, 1 and 2 write; the wrong direction fails with EPERM.
 * close answers the object itself and changes nothing, since the console
 * outlives every program.
 */
#include "shared/runtime/sys_stdio_hal.h"

#include "py/map.h"
#include "py/objdict.h"
#include "py/print.h"
#include "py/qstr.h"
#include "py/stream.h"
#include "supervisor/shared/serial.h"

namespace {

constexpr int stdio_eperm = 1;

// The cast is unchecked, so self_in must be one of this type's stream objects. The descriptor is
// their only state and nothing in this file changes it.
int fd_of(qx_obj_t self_in) {
    return static_cast<const sys_stdio_obj_t*>(QX_OBJ_TO_PTR(self_in))->fd;
}

void stdio_print(const qx_print_t* print, qx_obj_t self_in, qx_print_kind_t) {
    // The name comes from the object's own type, so stdout shows as <io.TextIOWrapper 1>.
    qx_printf(print, "<io.%s %d>", qstr_str(qx_obj_get_type(self_in)->name), fd_of(self_in));
}

// Fills the whole buffer before it returns: asked for 10 bytes, it waits for ten characters, and
// there is no short read. A size of 0 returns at once without touching the console.
qx_uint_t stdio_read(qx_obj_t self_in, void* buf, qx_uint_t size, int* errcode) {
    if (fd_of(self_in) != 0) {
        *errcode = stdio_eperm;
        return QX_STREAM_ERROR;
    }
    auto* out = static_cast<char*>(buf);
    for (qx_uint_t i = 0; i < size; i++) {
        int c = qx_hal_stdin_rx_chr();
        // Each character is converted on its own, so a CR LF pair arrives as two line ends.
        out[i] = static_cast<char>(c == '\r' ? '\n' : c);
    }
    return size;
}

qx_uint_t stdio_write(qx_obj_t self_in, const void* buf, qx_uint_t size, int* errcode) {
    if (fd_of(self_in) == 0) {
        *errcode = stdio_eperm;
        return QX_STREAM_ERROR;
    }
    qx_hal_stdout_tx_strn_cooked(static_cast<const char*>(buf), size);
    // The count is of the caller's bytes, whatever the cooked conversion added on the way out, so
    // a write is reported as complete.
    return size;
}

// The object is ignored: a poll on any of the three streams gets the answer for the console as a
// whole, not for that stream's direction.
qx_uint_t stdio_ioctl(qx_obj_t, qx_uint_t request, uintptr_t arg, int* errcode) {
    switch (request) {
        case QX_STREAM_POLL:
            return qx_hal_stdio_poll(arg);
        case QX_STREAM_CLOSE:
            return 0;
        default:
            *errcode = QX_EINVAL;
            return QX_STREAM_ERROR;
    }
}

// Serves both close and __enter__, so "with sys.stdout as f" binds f to the stream itself.
qx_obj_t stdio_self(qx_obj_t self_in) {
    return self_in;
}
QX_DEFINE_CONST_FUN_OBJ_1(stdio_self_obj, stdio_self);

// One table serves all three objects, so stdin also has a write method and stdout a read method;
// the direction is refused only when stdio_read or stdio_write looks at the descriptor.
const qx_rom_map_elem_t stdio_locals_dict_table[] = {
    {QX_ROM_QSTR(QX_QSTR_read), QX_ROM_PTR(&qx_stream_read_obj)},
    {QX_ROM_QSTR(QX_QSTR_readinto), QX_ROM_PTR(&qx_stream_readinto_obj)},
    {QX_ROM_QSTR(QX_QSTR_readline), QX_ROM_PTR(&qx_stream_unbuffered_readline_obj)},
    {QX_ROM_QSTR(QX_QSTR_readlines), QX_ROM_PTR(&qx_stream_unbuffered_readlines_obj)},
    {QX_ROM_QSTR(QX_QSTR_write), QX_ROM_PTR(&qx_stream_write_obj)},
    {QX_ROM_QSTR(QX_QSTR_close), QX_ROM_PTR(&stdio_self_obj)},
    {QX_ROM_QSTR(QX_QSTR___enter__), QX_ROM_PTR(&stdio_self_obj)},
    {QX_ROM_QSTR(QX_QSTR___exit__), QX_ROM_PTR(&qx_stream___exit___obj)},
};
QX_DEFINE_CONST_DICT(stdio_locals_dict, stdio_locals_dict_table);

constexpr qx_stream_p_t stdio_stream_p = {
    .name = 0,
    .read = stdio_read,
    .write = stdio_write,
    .ioctl = stdio_ioctl,
    .is_text = 1,
    .pyserial_readinto_compatibility = 0,
    .pyserial_read_compatibility = 0,
    .pyserial_dont_return_none_compatibility = 0,
};

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(qx_type_sys_stdio, QX_QSTR_TextIOWrapper, QX_TYPE_FLAG_ITER_IS_STREAM,
                         QX_SLOT(print, stdio_print), QX_SLOT(protocol, &stdio_stream_p),
                         QX_SLOT(locals_dict, &stdio_locals_dict));

constinit const sys_stdio_obj_t qx_sys_stdin_obj = {{&qx_type_sys_stdio}, 0};
constinit const sys_stdio_obj_t qx_sys_stdout_obj = {{&qx_type_sys_stdio}, 1};
constinit const sys_stdio_obj_t qx_sys_stderr_obj = {{&qx_type_sys_stdio}, 2};

// The cast drops const only to fit the printer's data pointer; the stream functions here just read
// the descriptor, so the constant object is not written.
const qx_print_t qx_sys_stdout_print = {const_cast<sys_stdio_obj_t*>(&qx_sys_stdout_obj), qx_stream_write_adaptor};
