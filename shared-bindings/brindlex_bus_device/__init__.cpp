// brindlex_bus_device: helpers for device drivers written in Python.
#include "shared-bindings/brindlex_bus_device/__init__.h"

#include "py/objdict.h"
#include "py/objmodule.h"
#include "shared-bindings/brindlex_bus_device/I2CDevice.h"
#include "shared-bindings/brindlex_bus_device/spi_device/__init__.h"

namespace {

// Builds the package's constant globals from its name and two submodules. The helper classes are
// reached through i2c_device and spi_device, not as direct attributes of the package, and a
// further submodule needs its own entry here.
const qx_rom_map_elem_t brindlex_bus_device_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_brindlex_bus_device)},
    {QX_ROM_QSTR(QX_QSTR_i2c_device), QX_ROM_PTR(&brindlex_bus_device_i2c_device_module)},
    {QX_ROM_QSTR(QX_QSTR_spi_device), QX_ROM_PTR(&brindlex_bus_device_spi_device_module)},
};
QX_DEFINE_CONST_DICT(brindlex_bus_device_globals, brindlex_bus_device_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(brindlex_bus_device_module, brindlex_bus_device_globals);
