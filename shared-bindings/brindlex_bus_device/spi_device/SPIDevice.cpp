/*
 * SPIDevice's Python face: `with device as spi:` locks and configures the
 * bus and selects the device; leaving the block deselects it, sends the
 * extra clocks and unlocks. No finaliser: it holds no hardware of its own.
 */
#include "shared-bindings/brindlex_bus_device/spi_device/SPIDevice.h"

#include "py/argcheck.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/runtime.h"
#include "shared-bindings/digitalio/DigitalInOut.h"

namespace {

// Turns the constructor's arguments into a device object and ties the with statement to the shared
// module's enter and exit functions. The two must pair up, since exit undoes what enter did to the
// bus and the select line. There are no transfer methods here, unlike I2CDevice: code in the block
// works on the object that enter returns.
brindlex_bus_device_spidevice_obj_t* native(qx_obj_t self) {
    return static_cast<brindlex_bus_device_spidevice_obj_t*>(self);
}

qx_obj_t spidevice_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_spi, ARG_chip_select, ARG_cs_active_value, ARG_baudrate, ARG_polarity, ARG_phase, ARG_extra_clocks };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_spi, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_chip_select, QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_cs_active_value, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(false)},
        {QX_QSTR_baudrate, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(100000)},
        {QX_QSTR_polarity, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_phase, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_extra_clocks, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
    };
    qx_arg_val_t args[7];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, 7, allowed_args, args);
    // Anything but None or a DigitalInOut is refused here, before the object is allocated. None is
    // also the default when chip_select is left out.
    qx_obj_t cs = qx_arg_validate_type_or_none(args[ARG_chip_select].u_obj, &digitalio_digitalinout_type,
                                               QX_QSTR_chip_select);
    auto* self = qx_obj_malloc<brindlex_bus_device_spidevice_obj_t>(type);
    common_hal_brindlex_bus_device_spidevice_construct(
        self, args[ARG_spi].u_obj, cs, args[ARG_cs_active_value].u_bool, static_cast<uint32_t>(args[ARG_baudrate].u_int),
        static_cast<uint8_t>(args[ARG_polarity].u_int), static_cast<uint8_t>(args[ARG_phase].u_int),
        static_cast<uint8_t>(args[ARG_extra_clocks].u_int));
    return self;
}

// The shared module's result is passed on unchanged, as it is what `as` binds.
qx_obj_t spidevice_enter(qx_obj_t self_in) {
    return common_hal_brindlex_bus_device_spidevice_enter(native(self_in));
}
QX_DEFINE_CONST_FUN_OBJ_1(spidevice_enter_obj, spidevice_enter);

// Registered for exactly four arguments, self and the three exception values, so a direct call has
// to supply them all. Only self is used, and returning None lets an exception from the block carry
// on once exit has run.
qx_obj_t spidevice_exit(size_t, const qx_obj_t* args) {
    common_hal_brindlex_bus_device_spidevice_exit(native(args[0]));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(spidevice_exit_obj, 4, 4, spidevice_exit);

const qx_rom_map_elem_t spidevice_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___enter__), QX_ROM_PTR(&spidevice_enter_obj)},
    {QX_ROM_QSTR(QX_QSTR___exit__), QX_ROM_PTR(&spidevice_exit_obj)},
};
QX_DEFINE_CONST_DICT(spidevice_locals_dict, spidevice_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(brindlex_bus_device_spidevice_type, QX_QSTR_SPIDevice, 0,
                         QX_SLOT(make_new, spidevice_make_new), QX_SLOT(locals_dict, &spidevice_locals_dict));
