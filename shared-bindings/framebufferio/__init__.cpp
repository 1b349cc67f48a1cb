// The framebufferio module: FramebufferDisplay.
#include "shared-bindings/framebufferio/__init__.h"

#include "py/objdict.h"
#include "py/objmodule.h"
#include "shared-bindings/framebufferio/FramebufferDisplay.h"

namespace {

// Builds the framebufferio module's globals dictionary and wraps it in the module object, so that
// looking up FramebufferDisplay on the module gives the type object whose address is stored here.
const qx_rom_map_elem_t framebufferio_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_framebufferio)},
    {QX_ROM_QSTR(QX_QSTR_FramebufferDisplay), QX_ROM_PTR(&framebufferio_framebufferdisplay_type)},
};
QX_DEFINE_CONST_DICT(framebufferio_globals, framebufferio_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(framebufferio_module, framebufferio_globals);
