// brindlex_bus_device.spi_device: the SPIDevice helper.
#include "shared-bindings/brindlex_bus_device/spi_device/__init__.h"

#include "py/objdict.h"
#include "py/objmodule.h"
#include "shared-bindings/brindlex_bus_device/spi_device/SPIDevice.h"

namespace {

// Lists the SPIDevice type in a constant globals table and wraps it as the module object that the
// parent package exposes as spi_device. The type itself is defined in SPIDevice.cpp.
const qx_rom_map_elem_t spi_device_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_spi_device)},
    {QX_ROM_QSTR(QX_QSTR_SPIDevice), QX_ROM_PTR(&brindlex_bus_device_spidevice_type)},
};
QX_DEFINE_CONST_DICT(spi_device_globals, spi_device_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(brindlex_bus_device_spi_device_module, spi_device_globals);
