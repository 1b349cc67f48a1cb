/*
 * displayio.Colorspace: the input colour spaces of a ColorConverter as
 * constant enum members carrying the implementation's numbers.
 */
#include "py/enum.h"
#include "py/objdict.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-module/displayio/__init__.h"

namespace {

// Defines the constant members of the ColorSpace enum class and the table that makes them
// attributes. The macro derives the object, its DISPLAYIO_COLORSPACE_ number and its name from one
// token, so the three cannot drift apart. The ColorConverter constructor later reads the number
// back from a member.
#define COLORSPACE_MEMBER(name)                                                                       \
    constinit const tn_enum_obj_t colorspace_##name =                                                 \
        TN_ENUM_MEMBER(displayio_colorspace_type, DISPLAYIO_COLORSPACE_##name, QX_QSTR_##name)

// Expands to colorspace_RGB888, which pairs DISPLAYIO_COLORSPACE_RGB888 with QX_QSTR_RGB888.
COLORSPACE_MEMBER(RGB888);
COLORSPACE_MEMBER(RGB565);
COLORSPACE_MEMBER(RGB565_SWAPPED);
COLORSPACE_MEMBER(RGB555);
COLORSPACE_MEMBER(RGB555_SWAPPED);
COLORSPACE_MEMBER(BGR565);
COLORSPACE_MEMBER(BGR565_SWAPPED);
COLORSPACE_MEMBER(BGR555);
COLORSPACE_MEMBER(BGR555_SWAPPED);
COLORSPACE_MEMBER(L8);
COLORSPACE_MEMBER(L1);

// The macro does not fill this table: a member without a row here would exist but could not be
// reached by name.
constexpr qx_rom_map_elem_t colorspace_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_RGB888), QX_ROM_PTR(&colorspace_RGB888)},
    {QX_ROM_QSTR(QX_QSTR_RGB565), QX_ROM_PTR(&colorspace_RGB565)},
    {QX_ROM_QSTR(QX_QSTR_RGB565_SWAPPED), QX_ROM_PTR(&colorspace_RGB565_SWAPPED)},
    {QX_ROM_QSTR(QX_QSTR_RGB555), QX_ROM_PTR(&colorspace_RGB555)},
    {QX_ROM_QSTR(QX_QSTR_RGB555_SWAPPED), QX_ROM_PTR(&colorspace_RGB555_SWAPPED)},
    {QX_ROM_QSTR(QX_QSTR_BGR565), QX_ROM_PTR(&colorspace_BGR565)},
    {QX_ROM_QSTR(QX_QSTR_BGR565_SWAPPED), QX_ROM_PTR(&colorspace_BGR565_SWAPPED)},
    {QX_ROM_QSTR(QX_QSTR_BGR555), QX_ROM_PTR(&colorspace_BGR555)},
    {QX_ROM_QSTR(QX_QSTR_BGR555_SWAPPED), QX_ROM_PTR(&colorspace_BGR555_SWAPPED)},
    {QX_ROM_QSTR(QX_QSTR_L8), QX_ROM_PTR(&colorspace_L8)},
    {QX_ROM_QSTR(QX_QSTR_L1), QX_ROM_PTR(&colorspace_L1)},
};
QX_DEFINE_CONST_DICT(colorspace_locals, colorspace_locals_table);

// Adds only the module name; the shared enum helper does the printing.
void colorspace_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t kind) {
    tn_enum_obj_print_helper(QX_QSTR_displayio, print, o, kind);
}

}  // namespace

// Python code sees the name ColorSpace, with a capital S, unlike the C++ identifiers.
QX_DEFINE_CONST_OBJ_TYPE(displayio_colorspace_type, QX_QSTR_ColorSpace, 0, QX_SLOT(print, colorspace_print),
                         QX_SLOT(locals_dict, &colorspace_locals));
