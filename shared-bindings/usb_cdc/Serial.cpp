/*
 * usb_cdc.Serial's Python face: the stream methods over the port's stream
 * record, and the port's state as attributes (in_waiting, out_waiting,
 * connected, timeout, write_timeout), answered by the type's attribute
 * slot. A timeout of None is forever.
 */
#include "shared-bindings/usb_cdc/Serial.h"

#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/runtime.h"
#include "py/stream.h"

namespace {

// Adapts a USB serial port to Python's stream protocol and to attribute access. The generic stream
// methods in the locals table call the read, write and ioctl functions through serial_stream_p,
// while serial_attr answers the port's state first and sends other names on to that table. Errors
// travel through errcode, which the port's read and write fill in themselves. Timeouts cross the
// boundary as floats in which a negative number stands for None.
constexpr qx_uint_t poll_readable = 0x0001;
constexpr qx_uint_t poll_writable = 0x0004;

usb_cdc_serial_obj_t* native(qx_obj_t self_in) {
    return static_cast<usb_cdc_serial_obj_t*>(QX_OBJ_TO_PTR(self_in));
}

qx_uint_t serial_read(qx_obj_t self_in, void* buf, qx_uint_t size, int* errcode) {
    // A request for no bytes succeeds at once, without entering the port's read and its timeout.
    if (size == 0) {
        return 0;
    }
    return common_hal_usb_cdc_serial_read(native(self_in), static_cast<uint8_t*>(buf), size, errcode);
}

qx_uint_t serial_write(qx_obj_t self_in, const void* buf, qx_uint_t size, int* errcode) {
    return common_hal_usb_cdc_serial_write(native(self_in), static_cast<const uint8_t*>(buf), size, errcode);
}

qx_uint_t serial_ioctl(qx_obj_t self_in, qx_uint_t request, uintptr_t arg, int* errcode) {
    usb_cdc_serial_obj_t* self = native(self_in);
    switch (request) {
        case QX_STREAM_FLUSH:
            common_hal_usb_cdc_serial_flush(self);
            return 0;
        // The answer contains only bits that were asked for. With a mask of 5, three bytes
        // received and nothing queued gives 5; with ten bytes still queued for sending it gives 1.
        case QX_STREAM_POLL: {
            qx_uint_t ready = 0;
            if ((arg & poll_readable) != 0 && common_hal_usb_cdc_serial_get_in_waiting(self) > 0) {
                ready |= poll_readable;
            }
            // Writable here means that the output has drained completely, so one unsent byte is
            // enough to withhold the bit.
            if ((arg & poll_writable) != 0 && common_hal_usb_cdc_serial_get_out_waiting(self) == 0) {
                ready |= poll_writable;
            }
            return ready;
        }
        default:
            *errcode = QX_EINVAL;
            return QX_STREAM_ERROR;
    }
}

// Reverses timeout_arg: None is stored as -1.0 and comes back as None. Any other negative number
// also reads back as None, while 0 stays 0.0.
qx_obj_t timeout_obj(float seconds) {
    return seconds < 0 ? qx_const_none : qx_obj_new_float(seconds);
}

float timeout_arg(qx_obj_t value) {
    return value == qx_const_none ? -1.0f : qx_obj_get_float(value);
}

// Returns false without touching dest when the name is not a port attribute, which lets the caller
// continue the lookup elsewhere.
bool load_attr(usb_cdc_serial_obj_t* self, qstr attr, qx_obj_t* dest) {
    switch (attr) {
        case QX_QSTR_in_waiting:
            dest[0] = QX_OBJ_NEW_SMALL_INT(common_hal_usb_cdc_serial_get_in_waiting(self));
            return true;
        case QX_QSTR_out_waiting:
            dest[0] = QX_OBJ_NEW_SMALL_INT(common_hal_usb_cdc_serial_get_out_waiting(self));
            return true;
        case QX_QSTR_connected:
            dest[0] = qx_obj_new_bool(common_hal_usb_cdc_serial_get_connected(self));
            return true;
        case QX_QSTR_timeout:
            dest[0] = timeout_obj(common_hal_usb_cdc_serial_get_timeout(self));
            return true;
        case QX_QSTR_write_timeout:
            dest[0] = timeout_obj(common_hal_usb_cdc_serial_get_write_timeout(self));
            return true;
        default:
            return false;
    }
}

bool store_attr(usb_cdc_serial_obj_t* self, qstr attr, qx_obj_t value) {
    // A null value is a delete request, which no attribute supports.
    if (value == QX_OBJ_NULL) {
        return false;
    }
    if (attr == QX_QSTR_timeout) {
        common_hal_usb_cdc_serial_set_timeout(self, timeout_arg(value));
        return true;
    }
    if (attr == QX_QSTR_write_timeout) {
        common_hal_usb_cdc_serial_set_write_timeout(self, timeout_arg(value));
        return true;
    }
    // Reached by in_waiting, out_waiting and connected too, which makes them read-only.
    return false;
}

// The runtime uses dest both ways: a sentinel in dest[0] announces a store or delete with the
// value in dest[1], otherwise dest[0] is to receive the loaded value.
void serial_attr(qx_obj_t self_in, qstr attr, qx_obj_t* dest) {
    usb_cdc_serial_obj_t* self = native(self_in);
    if (dest[0] == QX_OBJ_SENTINEL) {
        if (store_attr(self, attr, dest[1])) {
            // Clearing dest[0] reports success; left as the sentinel, it makes the runtime raise
            // an AttributeError.
            dest[0] = QX_OBJ_NULL;
        }
        return;
    }
    if (!load_attr(self, attr, dest)) {
        // Without this mark, names such as read and flush would be reported as missing, because a
        // type with an attr slot is not otherwise searched in its locals.
        dest[1] = QX_OBJ_SENTINEL;  // a method: look in the locals
    }
}

qx_obj_t serial_reset_input_buffer(qx_obj_t self_in) {
    common_hal_usb_cdc_serial_reset_input_buffer(native(self_in));
    return qx_const_none;
}

qx_obj_t serial_reset_output_buffer(qx_obj_t self_in) {
    common_hal_usb_cdc_serial_reset_output_buffer(native(self_in));
    return qx_const_none;
}

QX_DEFINE_CONST_FUN_OBJ_1(serial_reset_input_buffer_obj, serial_reset_input_buffer);
QX_DEFINE_CONST_FUN_OBJ_1(serial_reset_output_buffer_obj, serial_reset_output_buffer);

const qx_rom_map_elem_t serial_locals_dict_table[] = {
    {QX_ROM_QSTR(QX_QSTR_flush), QX_ROM_PTR(&qx_stream_flush_obj)},
    {QX_ROM_QSTR(QX_QSTR_read), QX_ROM_PTR(&qx_stream_read_obj)},
    {QX_ROM_QSTR(QX_QSTR_readinto), QX_ROM_PTR(&qx_stream_readinto_obj)},
    {QX_ROM_QSTR(QX_QSTR_readline), QX_ROM_PTR(&qx_stream_unbuffered_readline_obj)},
    {QX_ROM_QSTR(QX_QSTR_readlines), QX_ROM_PTR(&qx_stream_unbuffered_readlines_obj)},
    {QX_ROM_QSTR(QX_QSTR_write), QX_ROM_PTR(&qx_stream_write_obj)},
    {QX_ROM_QSTR(QX_QSTR_reset_input_buffer), QX_ROM_PTR(&serial_reset_input_buffer_obj)},
    {QX_ROM_QSTR(QX_QSTR_reset_output_buffer), QX_ROM_PTR(&serial_reset_output_buffer_obj)},
};
QX_DEFINE_CONST_DICT(serial_locals_dict, serial_locals_dict_table);

// All three function slots are filled, so the generic read, write and flush methods above work on
// this type.
constinit const qx_stream_p_t serial_stream_p = {0, serial_read, serial_write, serial_ioctl, 0, 1, 1, 1};

}  // namespace

// There is no make_new slot, so Python code cannot create a Serial by calling the type; it can
// only use instances it is given.
QX_DEFINE_CONST_OBJ_TYPE(usb_cdc_serial_type, QX_QSTR_Serial, QX_TYPE_FLAG_ITER_IS_STREAM, QX_SLOT(attr, serial_attr),
                         QX_SLOT_ITER_ITERNEXT(qx_stream_unbuffered_iter), QX_SLOT(protocol, &serial_stream_p),
                         QX_SLOT(locals_dict, &serial_locals_dict));
