/*
 * i2cdisplaybus.I2CDisplayBus's Python face. The object is the display bus
 * slot's record; once released its methods refuse it as de-initialised.
 */
#include "shared-bindings/i2cdisplaybus/I2CDisplayBus.h"

#include "py/argcheck.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/runtime.h"
#include "shared-bindings/busio/I2C.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-module/displayio/legacy/__init__.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Lets Python create and drive a display bus over I2C. The constructor validates its arguments,
// claims a display bus slot and builds the object inside it, so the object's memory belongs to the
// slot. reset and send first pass through this function, which has displayio_live_bus check the
// object against the expected type. send wraps its command and data in a transaction.
i2cdisplaybus_i2cdisplaybus_obj_t* live(qx_obj_t self_in) {
    return static_cast<i2cdisplaybus_i2cdisplaybus_obj_t*>(displayio_live_bus(self_in, &i2cdisplaybus_i2cdisplaybus_type));
}

qx_obj_t i2cdisplaybus_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_i2c_bus, ARG_device_address, ARG_reset };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_i2c_bus, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_device_address, QX_ARG_REQUIRED | QX_ARG_KW_ONLY | QX_ARG_INT, {}},
        {QX_QSTR_reset, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
    };
    qx_arg_val_t args[3];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, 3, allowed_args, args);
    // Pin, bus and address are all validated before a slot is claimed, so a bad argument raises
    // without using one up.
    const mcu_pin_obj_t* reset = validate_obj_is_free_pin_or_none(args[ARG_reset].u_obj, QX_QSTR_reset);
    auto* i2c = static_cast<busio_i2c_obj_t*>(
        QX_OBJ_TO_PTR(qx_arg_validate_type(args[ARG_i2c_bus].u_obj, &busio_i2c_type, QX_QSTR_i2c_bus)));
    auto address = static_cast<uint16_t>(
        qx_arg_validate_int_range(args[ARG_device_address].u_int, 0, 0x7F, QX_QSTR_device_address));
    i2cdisplaybus_i2cdisplaybus_obj_t* self = &allocate_display_bus_or_raise()->i2cdisplaybus;
    // The record comes from a slot and not from the object allocator, so its type has to be set by
    // hand; without it Python could not find the object's methods.
    self->base.type = &i2cdisplaybus_i2cdisplaybus_type;
    common_hal_i2cdisplaybus_i2cdisplaybus_construct(self, i2c, address, reset);
    return self;
}

qx_obj_t i2cdisplaybus_reset(qx_obj_t self_in) {
    // A false result means the bus has no reset pin, which the script sees as a RuntimeError.
    if (!common_hal_i2cdisplaybus_i2cdisplaybus_reset(live(self_in))) {
        qx_raise_RuntimeError_varg(QX_ERROR_TEXT("No %q pin"), QX_QSTR_reset);
    }
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(i2cdisplaybus_reset_obj, i2cdisplaybus_reset);

qx_obj_t i2cdisplaybus_send(qx_obj_t self_in, qx_obj_t command_in, qx_obj_t data_in) {
    i2cdisplaybus_i2cdisplaybus_obj_t* self = live(self_in);
    // Checked before the narrowing, so 256 raises instead of going out as command 0.
    auto command = static_cast<uint8_t>(qx_arg_validate_int_range(qx_obj_get_int(command_in), 0, 255, QX_QSTR_command));
    qx_buffer_info_t data;
    // The buffer is fetched before the transaction starts, so an unsuitable data object raises
    // while the bus is not yet held.
    qx_get_buffer_raise(data_in, &data, QX_BUFFER_READ);
    displayio_wait_for_bus(common_hal_i2cdisplaybus_i2cdisplaybus_begin_transaction, self);
    i2cdisplaybus_i2cdisplaybus_send_command(self, command, static_cast<const uint8_t*>(data.buf), data.len);
    // Pairs with the begin function handed to the wait above; leaving it out would keep the
    // transaction open after send returns.
    common_hal_i2cdisplaybus_i2cdisplaybus_end_transaction(self);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_3(i2cdisplaybus_send_obj, i2cdisplaybus_send);

// Neither deinit nor __del__ is listed, so a script cannot release the slot through this object's
// own methods.
const qx_rom_map_elem_t i2cdisplaybus_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_reset), QX_ROM_PTR(&i2cdisplaybus_reset_obj)},
    {QX_ROM_QSTR(QX_QSTR_send), QX_ROM_PTR(&i2cdisplaybus_send_obj)},
};
QX_DEFINE_CONST_DICT(i2cdisplaybus_locals_dict, i2cdisplaybus_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(i2cdisplaybus_i2cdisplaybus_type, QX_QSTR_I2CDisplayBus, 0,
                         QX_SLOT(make_new, i2cdisplaybus_make_new), QX_SLOT(locals_dict, &i2cdisplaybus_locals_dict));
