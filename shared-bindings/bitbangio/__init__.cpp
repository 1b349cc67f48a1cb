// The bitbangio module: the buses in software on any pins.
#include "shared-bindings/bitbangio/__init__.h"

#include "py/objdict.h"
#include "py/objmodule.h"
#include "shared-bindings/bitbangio/I2C.h"
#include "shared-bindings/bitbangio/SPI.h"

namespace {

// Maps the names a script sees on bitbangio to the I2C and SPI types, which are defined elsewhere;
// the constant dictionary and module built from this table add no functions of their own.
const qx_rom_map_elem_t bitbangio_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_bitbangio)},
    {QX_ROM_QSTR(QX_QSTR_I2C), QX_ROM_PTR(&bitbangio_i2c_type)},
    {QX_ROM_QSTR(QX_QSTR_SPI), QX_ROM_PTR(&bitbangio_spi_type)},
};
QX_DEFINE_CONST_DICT(bitbangio_globals, bitbangio_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(bitbangio_module, bitbangio_globals);
