// The tilepalettemapper module: the one class.
#include "shared-bindings/tilepalettemapper/__init__.h"

#include "py/objdict.h"
#include "py/objmodule.h"
#include "shared-module/tilepalettemapper/TilePaletteMapper.h"

namespace {

// Makes the mapper class reachable from Python through a constant globals table; the type itself
// is defined with its methods elsewhere, and only its address is stored here, so importing
// constructs nothing.
const qx_rom_map_elem_t tilepalettemapper_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_tilepalettemapper)},
    {QX_ROM_QSTR(QX_QSTR_TilePaletteMapper), QX_ROM_PTR(&tilepalettemapper_tilepalettemapper_type)},
};
QX_DEFINE_CONST_DICT(tilepalettemapper_globals, tilepalettemapper_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(tilepalettemapper_module, tilepalettemapper_globals);
