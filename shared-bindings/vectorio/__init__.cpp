// The vectorio module: the three shapes.
#include "py/objdict.h"
#include "py/objmodule.h"
#include "shared-bindings/vectorio/__init__.h"
#include "shared-module/vectorio/Circle.h"
#include "shared-module/vectorio/Polygon.h"
#include "shared-module/vectorio/Rectangle.h"

namespace {

// Makes the three shape types reachable as attributes of the vectorio module; the table holds only
// pointers to type objects defined elsewhere, so a further shape would need its own row here to be
// visible from Python.
const qx_rom_map_elem_t vectorio_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_vectorio)},
    {QX_ROM_QSTR(QX_QSTR_Circle), QX_ROM_PTR(&vectorio_circle_type)},
    {QX_ROM_QSTR(QX_QSTR_Polygon), QX_ROM_PTR(&vectorio_polygon_type)},
    {QX_ROM_QSTR(QX_QSTR_Rectangle), QX_ROM_PTR(&vectorio_rectangle_type)},
};
QX_DEFINE_CONST_DICT(vectorio_globals, vectorio_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(vectorio_module, vectorio_globals);
