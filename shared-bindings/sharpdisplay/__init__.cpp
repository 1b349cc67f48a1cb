// The sharpdisplay module: SharpMemoryFramebuffer.
#include "shared-bindings/sharpdisplay/__init__.h"

#include "py/objdict.h"
#include "py/objmodule.h"
#include "shared-bindings/sharpdisplay/SharpMemoryFramebuffer.h"

namespace {

// Publishes the module's name and its one class through a constant globals table. The class
// itself, with its constructor and framebuffer protocol, is defined beside its own binding.
const qx_rom_map_elem_t sharpdisplay_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_sharpdisplay)},
    {QX_ROM_QSTR(QX_QSTR_SharpMemoryFramebuffer), QX_ROM_PTR(&sharpdisplay_framebuffer_type)},
};
QX_DEFINE_CONST_DICT(sharpdisplay_globals, sharpdisplay_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(sharpdisplay_module, sharpdisplay_globals);
