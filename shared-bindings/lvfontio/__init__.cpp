// The lvfontio module: the one class.
#include "shared-bindings/lvfontio/__init__.h"

#include "py/objdict.h"
#include "py/objmodule.h"
#include "shared-module/lvfontio/OnDiskFont.h"

namespace {

// Publishes the lvfontio module to Python, with its name and the OnDiskFont type as the two
// entries of its globals.
const qx_rom_map_elem_t lvfontio_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_lvfontio)},
    {QX_ROM_QSTR(QX_QSTR_OnDiskFont), QX_ROM_PTR(&lvfontio_ondiskfont_type)},
};
QX_DEFINE_CONST_DICT(lvfontio_globals, lvfontio_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(lvfontio_module, lvfontio_globals);
