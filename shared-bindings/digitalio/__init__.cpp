// The digitalio module.
#include "py/objdict.h"
#include "py/objmodule.h"
#include "shared-bindings/digitalio/DigitalInOut.h"

namespace {

// Maps the module's attribute names to the DigitalInOut class and the three enum classes in a
// constant table, which the dict and module definitions below wrap in turn.
constexpr qx_rom_map_elem_t digitalio_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_digitalio)},
    {QX_ROM_QSTR(QX_QSTR_DigitalInOut), QX_ROM_PTR(&digitalio_digitalinout_type)},
    {QX_ROM_QSTR(QX_QSTR_Direction), QX_ROM_PTR(&digitalio_direction_type)},
    {QX_ROM_QSTR(QX_QSTR_DriveMode), QX_ROM_PTR(&digitalio_drive_mode_type)},
    {QX_ROM_QSTR(QX_QSTR_Pull), QX_ROM_PTR(&digitalio_pull_type)},
};
QX_DEFINE_CONST_DICT(digitalio_globals, digitalio_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(digitalio_module, digitalio_globals);
