// The _pixelmap module: views that reorder or group the pixels of a PixelBuf.
#include "shared-bindings/_pixelmap/__init__.h"

#include "py/objdict.h"
#include "py/objmodule.h"
#include "shared-module/_pixelmap/PixelMap.h"

namespace {

const qx_rom_map_elem_t pixelmap_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR__pixelmap)},
    {QX_ROM_QSTR(QX_QSTR_PixelMap), QX_ROM_PTR(&pixelmap_pixelmap_type)},
};
QX_DEFINE_CONST_DICT(pixelmap_globals, pixelmap_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(pixelmap_module, pixelmap_globals);
