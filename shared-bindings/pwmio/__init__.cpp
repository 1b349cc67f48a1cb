// The pwmio module: pulse-width-modulated outputs.
#include "shared-bindings/pwmio/__init__.h"

#include "py/objdict.h"
#include "py/objmodule.h"
#include "shared-bindings/pwmio/PWMOut.h"

namespace {

// Publishes the PWMOut class as the module's content; pins are claimed when a script constructs an
// object, not when it imports the module.
const qx_rom_map_elem_t pwmio_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_pwmio)},
    {QX_ROM_QSTR(QX_QSTR_PWMOut), QX_ROM_PTR(&pwmio_pwmout_type)},
};
QX_DEFINE_CONST_DICT(pwmio_globals, pwmio_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(pwmio_module, pwmio_globals);
