// The busio module: the hardware buses.
#include "shared-bindings/busio/__init__.h"

#include "py/objdict.h"
#include "py/objmodule.h"
#include "shared-bindings/busio/I2C.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/busio/UART.h"

namespace {

// Each bus class is entered as the address of its type object, so calling busio.SPI constructs
// through that type. A further bus class needs its header included above and an entry here.
const qx_rom_map_elem_t busio_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_busio)},
    {QX_ROM_QSTR(QX_QSTR_I2C), QX_ROM_PTR(&busio_i2c_type)},
    {QX_ROM_QSTR(QX_QSTR_SPI), QX_ROM_PTR(&busio_spi_type)},
    {QX_ROM_QSTR(QX_QSTR_UART), QX_ROM_PTR(&busio_uart_type)},
};
QX_DEFINE_CONST_DICT(busio_globals, busio_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(busio_module, busio_globals);
