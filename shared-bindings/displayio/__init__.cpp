/*
 * The displayio module: the picture model's types. Displays join this
 * table as they are built.
 */
#include "py/objdict.h"
#include "py/objmodule.h"
#include "shared-bindings/displayio/__init__.h"

namespace {

const qx_rom_map_elem_t displayio_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_displayio)},
    {QX_ROM_QSTR(QX_QSTR_Bitmap), QX_ROM_PTR(&displayio_bitmap_type)},
    {QX_ROM_QSTR(QX_QSTR_ColorConverter), QX_ROM_PTR(&displayio_colorconverter_type)},
    {QX_ROM_QSTR(QX_QSTR_Colorspace), QX_ROM_PTR(&displayio_colorspace_type)},
    {QX_ROM_QSTR(QX_QSTR_Group), QX_ROM_PTR(&displayio_group_type)},
    {QX_ROM_QSTR(QX_QSTR_OnDiskBitmap), QX_ROM_PTR(&displayio_ondiskbitmap_type)},
    {QX_ROM_QSTR(QX_QSTR_Palette), QX_ROM_PTR(&displayio_palette_type)},
    {QX_ROM_QSTR(QX_QSTR_TileGrid), QX_ROM_PTR(&displayio_tilegrid_type)},
};
QX_DEFINE_CONST_DICT(displayio_globals, displayio_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(displayio_module, displayio_globals);
