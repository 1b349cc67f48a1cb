// The brindlex_pixelbuf module: the pixel buffer that LED strip classes derive from.
#include "shared-bindings/brindlex_pixelbuf/__init__.h"

#include "py/objdict.h"
#include "py/objmodule.h"
#include "shared-module/brindlex_pixelbuf/PixelBuf.h"

namespace {

const qx_rom_map_elem_t brindlex_pixelbuf_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_brindlex_pixelbuf)},
    {QX_ROM_QSTR(QX_QSTR_PixelBuf), QX_ROM_PTR(&pixelbuf_pixelbuf_type)},
};
QX_DEFINE_CONST_DICT(brindlex_pixelbuf_globals, brindlex_pixelbuf_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(brindlex_pixelbuf_module, brindlex_pixelbuf_globals);
