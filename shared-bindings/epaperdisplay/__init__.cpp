// The epaperdisplay module: EPaperDisplay. Its name reads "displayio", where the class used to live.
#include "shared-bindings/epaperdisplay/__init__.h"

#include "py/objdict.h"
#include "py/objmodule.h"
#include "shared-bindings/epaperdisplay/EPaperDisplay.h"

namespace {

const qx_rom_map_elem_t epaperdisplay_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_displayio)},
    {QX_ROM_QSTR(QX_QSTR_EPaperDisplay), QX_ROM_PTR(&epaperdisplay_epaperdisplay_type)},
};
QX_DEFINE_CONST_DICT(epaperdisplay_globals, epaperdisplay_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(epaperdisplay_module, epaperdisplay_globals);
