// _bleio.CharacteristicBuffer: a characteristic's incoming bytes as a
// read-only binary stream.
#include "shared-bindings/_bleio/CharacteristicBuffer.h"

#include "py/argcheck.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/_bleio/Characteristic.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Presents a characteristic's received bytes to Python through the runtime's generic stream
// methods. The stream reads in the locals table, and iteration, reach characteristic_buffer_read
// by way of the protocol table, and polling reaches characteristic_buffer_ioctl the same way. Two
// guards stand in front of the port operations: live refuses a deinited object, and linked also
// refuses one that is no longer connected. Counting and clearing buffered bytes need only live, so
// they still work after the link drops. Deinit uses neither guard.
constexpr qx_uint_t poll_readable = 0x0001;

// Raises instead of returning null, so callers use the result without testing it. The cast checks
// nothing: self_in must already be a CharacteristicBuffer.
bleio_characteristic_buffer_obj_t* live(qx_obj_t self_in) {
    auto* self = static_cast<bleio_characteristic_buffer_obj_t*>(QX_OBJ_TO_PTR(self_in));
    if (common_hal_bleio_characteristic_buffer_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// Reads and polls of a remote characteristic whose link is gone.
bleio_characteristic_buffer_obj_t* linked(qx_obj_t self_in) {
    // The deinited test comes first, so the connection query is not made on a deinited object and
    // the caller gets the deinited error.
    bleio_characteristic_buffer_obj_t* self = live(self_in);
    if (!common_hal_bleio_characteristic_buffer_connected(self)) {
        qx_raise_ConnectionError(QX_ERROR_TEXT("Not connected"));
    }
    return self;
}

// Every argument is checked before the object is allocated, so a rejected call leaves no
// half-built buffer behind.
qx_obj_t characteristic_buffer_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_characteristic, ARG_timeout, ARG_buffer_size };
    // The entries must stay in the order of the enum, which indexes vals. timeout is taken as an
    // object so that both 1 and 0.5 can be passed.
    static const qx_arg_t allowed[] = {
        {QX_QSTR_characteristic, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_timeout, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_INT(1)}},
        {QX_QSTR_buffer_size, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(64)},
    };
    qx_arg_val_t vals[3];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, 3, allowed, vals);
    auto* characteristic = static_cast<bleio_characteristic_obj_t*>(QX_OBJ_TO_PTR(
        qx_arg_validate_type(vals[ARG_characteristic].u_obj, &bleio_characteristic_type, QX_QSTR_characteristic)));
    if (common_hal_bleio_characteristic_deinited(characteristic)) {
        raise_deinited_error();
    }
    qx_float_t timeout = qx_arg_validate_obj_float_non_negative(vals[ARG_timeout].u_obj, 1.0f, QX_QSTR_timeout);
    // The minimum of 1 also protects the cast below: -1 turned into size_t would ask for an
    // enormous ring.
    qx_int_t buffer_size = qx_arg_validate_int_min(vals[ARG_buffer_size].u_int, 1, QX_QSTR_buffer_size);
    // The finaliser is the table's __del__ entry, so deinit can be run by the collector as well as
    // by Python code.
    auto* self = qx_obj_malloc_with_finaliser<bleio_characteristic_buffer_obj_t>(&bleio_characteristic_buffer_type);
    common_hal_bleio_characteristic_buffer_construct(self, characteristic, timeout, static_cast<size_t>(buffer_size));
    return QX_OBJ_FROM_PTR(self);
}

// The link is checked before the size, so even a zero-byte read raises once the connection is
// gone. A zero size then returns without entering the port read, which may wait for the time-out.
qx_uint_t characteristic_buffer_read(qx_obj_t self_in, void* buf, qx_uint_t size, int* errcode) {
    bleio_characteristic_buffer_obj_t* self = linked(self_in);
    if (size == 0) {
        return 0;
    }
    return common_hal_bleio_characteristic_buffer_read(self, static_cast<uint8_t*>(buf), size, errcode);
}

// Looks at none of its arguments, so the error is the same for a live and a deinited object.
qx_uint_t characteristic_buffer_write(qx_obj_t, const void*, qx_uint_t, int*) {
    qx_raise_NotImplementedError(QX_ERROR_TEXT("CharacteristicBuffer writing not provided"));
}

// Polling is the one request supported; others set QX_EINVAL. The guard runs first, so on a lost
// link any request raises instead.
qx_uint_t characteristic_buffer_ioctl(qx_obj_t self_in, qx_uint_t request, uintptr_t arg, int* errcode) {
    bleio_characteristic_buffer_obj_t* self = linked(self_in);
    if (request != QX_STREAM_POLL) {
        *errcode = QX_EINVAL;
        return QX_STREAM_ERROR;
    }
    bool waiting = common_hal_bleio_characteristic_buffer_rx_characters_available(self) > 0;
    // The conditional applies to the whole && expression. With 3 bytes waiting, a mask containing
    // 0x0001 gives 0x0001; a mask without that bit, or an empty ring, gives 0.
    return (arg & poll_readable) != 0 && waiting ? poll_readable : 0;
}

// Filled by position, so the entries must follow the field order of qx_stream_p_t.
constinit const qx_stream_p_t characteristic_buffer_stream_p = {
    0, characteristic_buffer_read, characteristic_buffer_write, characteristic_buffer_ioctl, 0, 1, 0, 0};

// Bytes that arrived before the link dropped are still counted: with 5 buffered it returns 5,
// connected or not. Only an empty ring on a lost link raises, which lets a polling loop notice the
// disconnection.
qx_obj_t characteristic_buffer_get_in_waiting(qx_obj_t self_in) {
    bleio_characteristic_buffer_obj_t* self = live(self_in);
    uint32_t n = common_hal_bleio_characteristic_buffer_rx_characters_available(self);
    if (n == 0 && !common_hal_bleio_characteristic_buffer_connected(self)) {
        qx_raise_ConnectionError(QX_ERROR_TEXT("Not connected"));
    }
    return qx_obj_new_int_from_uint(n);
}
QX_DEFINE_CONST_FUN_OBJ_1(characteristic_buffer_get_in_waiting_obj, characteristic_buffer_get_in_waiting);
QX_DEFINE_CONST_PROPERTY(characteristic_buffer_in_waiting_obj, QX_ROM_PTR(&characteristic_buffer_get_in_waiting_obj),
                         QX_ROM_NONE);

qx_obj_t characteristic_buffer_reset_input_buffer(qx_obj_t self_in) {
    common_hal_bleio_characteristic_buffer_clear_rx_buffer(live(self_in));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(characteristic_buffer_reset_input_buffer_obj, characteristic_buffer_reset_input_buffer);

// Skips live so that a second deinit, or the collector's call after an explicit one, does not
// raise.
qx_obj_t characteristic_buffer_deinit(qx_obj_t self_in) {
    common_hal_bleio_characteristic_buffer_deinit(
        static_cast<bleio_characteristic_buffer_obj_t*>(QX_OBJ_TO_PTR(self_in)));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(characteristic_buffer_deinit_obj, characteristic_buffer_deinit);

// __del__ and deinit share one function object. The stream entries are the runtime's own and work
// through the protocol slot of the type below.
constexpr qx_rom_map_elem_t characteristic_buffer_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___del__), QX_ROM_PTR(&characteristic_buffer_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR_deinit), QX_ROM_PTR(&characteristic_buffer_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR_read), QX_ROM_PTR(&qx_stream_read_obj)},
    {QX_ROM_QSTR(QX_QSTR_readline), QX_ROM_PTR(&qx_stream_unbuffered_readline_obj)},
    {QX_ROM_QSTR(QX_QSTR_readinto), QX_ROM_PTR(&qx_stream_readinto_obj)},
    {QX_ROM_QSTR(QX_QSTR_write), QX_ROM_PTR(&qx_stream_write_obj)},
    {QX_ROM_QSTR(QX_QSTR_in_waiting), QX_ROM_PTR(&characteristic_buffer_in_waiting_obj)},
    {QX_ROM_QSTR(QX_QSTR_reset_input_buffer), QX_ROM_PTR(&characteristic_buffer_reset_input_buffer_obj)},
};
QX_DEFINE_CONST_DICT(characteristic_buffer_locals, characteristic_buffer_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(bleio_characteristic_buffer_type, QX_QSTR_CharacteristicBuffer,
                         QX_TYPE_FLAG_ITER_IS_STREAM | QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, characteristic_buffer_make_new),
                         QX_SLOT_ITER_ITERNEXT(qx_stream_unbuffered_iter), QX_SLOT(protocol, &characteristic_buffer_stream_p),
                         QX_SLOT(locals_dict, &characteristic_buffer_locals));
