// The busdisplay module: BusDisplay. Its name reads "displayio", where the class used to live.
#include "shared-bindings/busdisplay/__init__.h"

#include "py/objdict.h"
#include "py/objmodule.h"
#include "shared-bindings/busdisplay/BusDisplay.h"

namespace {

const qx_rom_map_elem_t busdisplay_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_displayio)},
    {QX_ROM_QSTR(QX_QSTR_BusDisplay), QX_ROM_PTR(&busdisplay_busdisplay_type)},
};
QX_DEFINE_CONST_DICT(busdisplay_globals, busdisplay_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(busdisplay_module, busdisplay_globals);
