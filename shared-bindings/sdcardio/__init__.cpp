// The sdcardio module.
#include "shared-bindings/sdcardio/__init__.h"

#include "py/objdict.h"
#include "py/objmodule.h"
#include "shared-bindings/sdcardio/SDCard.h"

namespace {

// Publishes the module's name and its one class, SDCard, through a constant globals table, so
// importing the module needs no setup code here.
constexpr qx_rom_map_elem_t sdcardio_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_sdcardio)},
    {QX_ROM_QSTR(QX_QSTR_SDCard), QX_ROM_PTR(&sdcardio_sdcard_type)},
};
QX_DEFINE_CONST_DICT(sdcardio_globals, sdcardio_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(sdcardio_module, sdcardio_globals);
