// The async_spi module: the SPI bus with awaitable transfers, and the async
// lock type its `lock` property hands out.
#include "shared-bindings/async_spi/__init__.h"

#include "py/objdict.h"
#include "py/objmodule.h"
#include "shared-bindings/async_spi/SPI.h"

namespace {

const qx_rom_map_elem_t async_spi_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_async_spi)},
    {QX_ROM_QSTR(QX_QSTR_SPI), QX_ROM_PTR(&async_spi_spi_type)},
    {QX_ROM_QSTR(QX_QSTR_Lock), QX_ROM_PTR(&zinnworth_async_lock_type)},
};
QX_DEFINE_CONST_DICT(async_spi_globals, async_spi_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(async_spi_module, async_spi_globals);
