/*
 * The rainbowio module: one colour wheel of 256 steps through red, green and
 * blue, for LED effects. Positions wrap, so any int is a position.
 */
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "extmod/modules.h"
#include "py/objmodule.h"
#include "py/runtime.h"

namespace {

uint32_t ramp(qx_float_t p) {
    qx_float_t v = 3 * p;
    return v > 255 ? 255u : static_cast<uint32_t>(v);
}

uint32_t colorwheel(qx_float_t pos) {
    pos = pos - 256 * static_cast<qx_float_t>(static_cast<qx_int_t>(pos / 256));
    if (pos < 0) {
        pos += 256;
    }
    if (pos < 85) {
        return (255 - ramp(pos)) << 16 | ramp(pos) << 8;
    }
    if (pos < 170) {
        pos -= 85;
        return (255 - ramp(pos)) << 8 | ramp(pos);
    }
    pos -= 170;
    return ramp(pos) << 16 | (255 - ramp(pos));
}

qx_obj_t rainbowio_colorwheel(qx_obj_t n) {
    return qx_obj_new_int_from_uint(colorwheel(qx_obj_get_float(n)));
}
QX_DEFINE_CONST_FUN_OBJ_1(rainbowio_colorwheel_obj, rainbowio_colorwheel);

const qx_rom_map_elem_t rainbowio_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_rainbowio)},
    {QX_ROM_QSTR(QX_QSTR_colorwheel), QX_ROM_PTR(&rainbowio_colorwheel_obj)},
};
QX_DEFINE_CONST_DICT(rainbowio_globals, rainbowio_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(qx_module_rainbowio, rainbowio_globals);
