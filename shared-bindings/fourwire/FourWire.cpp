/*
 * fourwire.FourWire's Python face. The object is the display bus slot's
 * record; once released (release_displays, or its display's deinit) its
 * methods refuse it as de-initialised.
 */
#include "shared-bindings/fourwire/FourWire.h"

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objdeps.h"
#include "py/runtime.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-module/displayio/legacy/__init__.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// The shared check does the work for this type. It returns an untyped pointer, so the type passed
// in and the type cast to must stay a pair.
fourwire_fourwire_obj_t* live(qx_obj_t self_in) {
    return static_cast<fourwire_fourwire_obj_t*>(displayio_live_bus(self_in, &fourwire_fourwire_type));
}

qx_obj_t fourwire_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_spi_bus, ARG_command, ARG_chip_select, ARG_reset, ARG_baudrate, ARG_polarity, ARG_phase };
    // Only spi_bus may be given by position. The three pins default to None, and the rows must
    // keep the order of the enum above, which indexes the parsed values.
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_spi_bus, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_command, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_chip_select, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_reset, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_baudrate, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(24000000)},
        {QX_QSTR_polarity, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_phase, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
    };
    qx_arg_val_t args[7];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, 7, allowed_args, args);
    busio_spi_obj_t* spi = validate_obj_is_spi_bus(args[ARG_spi_bus].u_obj, QX_QSTR_spi_bus);
    // Polarity and phase are the two SPI mode bits, so each is 0 or 1, and the casts to uint8_t
    // lose nothing.
    auto polarity = static_cast<uint8_t>(qx_arg_validate_int_range(args[ARG_polarity].u_int, 0, 1, QX_QSTR_polarity));
    auto phase = static_cast<uint8_t>(qx_arg_validate_int_range(args[ARG_phase].u_int, 0, 1, QX_QSTR_phase));
    // Zero and negative rates are refused here; there is no upper bound at this point.
    auto baudrate = static_cast<uint32_t>(qx_arg_validate_int_min(args[ARG_baudrate].u_int, 1, QX_QSTR_baudrate));
    // Taken only after the checks above, so an argument they refuse raises before a bus slot is
    // asked for.
    fourwire_fourwire_obj_t* self = &allocate_display_bus_or_raise()->fourwire;
    self->base.type = &fourwire_fourwire_type;
    common_hal_fourwire_fourwire_construct(self, spi, args[ARG_command].u_obj, args[ARG_chip_select].u_obj,
                                           args[ARG_reset].u_obj, baudrate, polarity, phase);
    return self;
}

qx_obj_t fourwire_reset(qx_obj_t self_in) {
    // False means that the bus was made without a reset pin, which the program sees as a
    // RuntimeError.
    if (!common_hal_fourwire_fourwire_reset(live(self_in))) {
        qx_raise_RuntimeError_varg(QX_ERROR_TEXT("No %q pin"), QX_QSTR_reset);
    }
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(fourwire_reset_obj, fourwire_reset);

qx_obj_t fourwire_send(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    enum { ARG_command, ARG_data, ARG_toggle_every_byte };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_command, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_data, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_toggle_every_byte, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(false)},
    };
    qx_arg_val_t args[3];
    // Self is skipped, as it is not in the table; the function object's minimum of one argument
    // guarantees that it is there.
    qx_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 3, allowed_args, args);
    fourwire_fourwire_obj_t* self = live(pos_args[0]);
    auto command = static_cast<uint8_t>(qx_arg_validate_int_range(args[ARG_command].u_int, 0, 255, QX_QSTR_command));
    qx_buffer_info_t data;
    // Done before the transaction begins, since an exception raised after that would skip the end
    // call and leave the bus held.
    qx_get_buffer_raise(args[ARG_data].u_obj, &data, QX_BUFFER_READ);
    // Without toggle_every_byte the sends leave chip select alone for the whole transaction. The
    // same choice applies to the command byte and the data.
    display_chip_select_behavior_t cs =
        args[ARG_toggle_every_byte].u_bool ? CHIP_SELECT_TOGGLE_EVERY_BYTE : CHIP_SELECT_UNTOUCHED;
    // The begin function is passed, not called, because it can answer false while the bus is in
    // use. The sends below need a transaction that has begun.
    displayio_wait_for_bus(common_hal_fourwire_fourwire_begin_transaction, self);
    // One transaction carries both parts in this order: the single command byte marked as a
    // command, then the buffer marked as data.
    common_hal_fourwire_fourwire_send(self, DISPLAY_COMMAND, cs, &command, 1);
    common_hal_fourwire_fourwire_send(self, DISPLAY_DATA, cs, static_cast<const uint8_t*>(data.buf),
                                      static_cast<uint32_t>(data.len));
    // Pairs with the begin above; without it the bus would stay taken for its next user.
    common_hal_fourwire_fourwire_end_transaction(self);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(fourwire_send_obj, 1, fourwire_send);

const qx_rom_map_elem_t fourwire_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_reset), QX_ROM_PTR(&fourwire_reset_obj)},
    {QX_ROM_QSTR(QX_QSTR_send), QX_ROM_PTR(&fourwire_send_obj)},
};
QX_DEFINE_CONST_DICT(fourwire_locals_dict, fourwire_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(fourwire_fourwire_type, QX_QSTR_FourWire, 0,
                         QX_SLOT(make_new, fourwire_make_new), QX_SLOT(locals_dict, &fourwire_locals_dict));
