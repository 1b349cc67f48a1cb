/*
 * The terminalio module: Terminal, and FONT, the console's built-in font.
 */
#include "shared-bindings/terminalio/__init__.h"

#include "py/objdict.h"
#include "py/objmodule.h"
#include "supervisor/shared/terminal_font.h"

namespace {

// Builds the module's constant globals from addresses of objects with static storage, so the
// Terminal type and the font are shared by every importer and nothing is created here at import.
const qx_rom_map_elem_t terminalio_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_terminalio)},
    {QX_ROM_QSTR(QX_QSTR_Terminal), QX_ROM_PTR(&terminalio_terminal_type)},
    {QX_ROM_QSTR(QX_QSTR_FONT), QX_ROM_PTR(&supervisor_terminal_font)},
};
QX_DEFINE_CONST_DICT(terminalio_globals, terminalio_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(terminalio_module, terminalio_globals);
