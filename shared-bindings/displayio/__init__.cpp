/*
 * The displayio module: the picture model's types, release_displays,
 * which gives back the display and bus slots, and the console's splash
 * group as TINDRAL_TERMINAL.
 */
#include "shared-bindings/displayio/__init__.h"

#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objslice.h"
#include "py/runtime.h"
#include "shared-module/displayio/legacy/__init__.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Wraps the shared release function for Python: no arguments, and None as the result.
qx_obj_t displayio_release_displays() {
    common_hal_displayio_release_displays();
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_0(displayio_release_displays_obj, displayio_release_displays);

// The names visible in the module. The last entry points at the splash group object itself, so a
// script that changes it changes the group the console uses.
const qx_rom_map_elem_t displayio_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_displayio)},
    {QX_ROM_QSTR(QX_QSTR_Bitmap), QX_ROM_PTR(&displayio_bitmap_type)},
    {QX_ROM_QSTR(QX_QSTR_ColorConverter), QX_ROM_PTR(&displayio_colorconverter_type)},
    {QX_ROM_QSTR(QX_QSTR_Colorspace), QX_ROM_PTR(&displayio_colorspace_type)},
    {QX_ROM_QSTR(QX_QSTR_Group), QX_ROM_PTR(&displayio_group_type)},
    {QX_ROM_QSTR(QX_QSTR_OnDiskBitmap), QX_ROM_PTR(&displayio_ondiskbitmap_type)},
    {QX_ROM_QSTR(QX_QSTR_Palette), QX_ROM_PTR(&displayio_palette_type)},
    {QX_ROM_QSTR(QX_QSTR_TileGrid), QX_ROM_PTR(&displayio_tilegrid_type)},
    {QX_ROM_QSTR(QX_QSTR_release_displays), QX_ROM_PTR(&displayio_release_displays_obj)},
    {QX_ROM_QSTR(QX_QSTR_TINDRAL_TERMINAL), QX_ROM_PTR(&tindral_splash)},
};
QX_DEFINE_CONST_DICT(displayio_globals, displayio_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(displayio_module, displayio_globals);

// Turns a grid subscript into a cell, or raises. Tile grids use it for both reading and setting.
displayio_cell_t displayio_cell_of(qx_obj_t index, uint16_t width, uint16_t height) {
    if (qx_obj_is_slice(index)) {
        qx_raise_NotImplementedError(QX_ERROR_TEXT("Slices not supported"));
    }
    // Starts outside every possible grid, since UINT16_MAX is at least as large as any uint16_t
    // width or height. A grid of width 0 therefore skips the division below and still ends in the
    // out of bounds error.
    displayio_cell_t cell = {UINT16_MAX, UINT16_MAX};
    qx_int_t i;
    // With a width of 10, index 13 gives x = 3 and y = 1. Index -1 gives x = -1, which the cast
    // turns into 65535, so the bounds check refuses it: negatives do not count from the end.
    if (qx_obj_get_int_maybe(index, &i)) {
        if (width != 0) {
            cell = {static_cast<uint16_t>(i % width), static_cast<uint16_t>(i / width)};
        }
    } else {
        qx_obj_t* items;
        qx_obj_get_array_fixed_n(index, 2, &items);
        cell = {static_cast<uint16_t>(qx_obj_get_int(items[0])), static_cast<uint16_t>(qx_obj_get_int(items[1]))};
    }
    if (cell.x >= width || cell.y >= height) {
        qx_raise_IndexError_varg(QX_ERROR_TEXT("Tile index out of bounds"));
    }
    return cell;
}
