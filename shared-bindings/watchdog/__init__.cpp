/*
 * The watchdog module: WatchDogMode (RAISE and RESET; the mode NONE reads
 * as None) and the WatchDogTimeout exception that a RAISE watchdog raises.
 * The watchdog itself is microcontroller.watchdog.
 */
#include "shared-bindings/watchdog/__init__.h"

#include "py/enum.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objmodule.h"
#include "shared-bindings/watchdog/WatchDogTimer.h"

namespace {

// Defines the watchdog module's constant objects: the two mode members, the enum type that lists
// them and the module table that exposes the type and the exception. Each member points to its
// type and the type's table points back to the members, which works because the header declares
// the type before it is defined below. WatchDogTimer.cpp uses the same type to convert modes in
// both directions.
constinit const tn_enum_obj_t mode_raise = TN_ENUM_MEMBER(watchdog_watchdogmode_type, WATCHDOGMODE_RAISE,
                                                          QX_QSTR_RAISE);
constinit const tn_enum_obj_t mode_reset = TN_ENUM_MEMBER(watchdog_watchdogmode_type, WATCHDOGMODE_RESET,
                                                          QX_QSTR_RESET);

constexpr qx_rom_map_elem_t mode_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_RAISE), QX_ROM_PTR(&mode_raise)},
    {QX_ROM_QSTR(QX_QSTR_RESET), QX_ROM_PTR(&mode_reset)},
};
QX_DEFINE_CONST_DICT(mode_locals, mode_locals_table);

// Passes the module's name to the shared enum printer, which otherwise receives only the object
// and the print kind.
void mode_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t kind) {
    tn_enum_obj_print_helper(QX_QSTR_watchdog, print, o, kind);
}

constexpr qx_rom_map_elem_t watchdog_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_watchdog)},
    {QX_ROM_QSTR(QX_QSTR_WatchDogMode), QX_ROM_PTR(&watchdog_watchdogmode_type)},
    {QX_ROM_QSTR(QX_QSTR_WatchDogTimeout), QX_ROM_PTR(&qx_type_WatchDogTimeout)},
};
QX_DEFINE_CONST_DICT(watchdog_globals, watchdog_globals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(watchdog_watchdogmode_type, QX_QSTR_WatchDogMode, 0, QX_SLOT(print, mode_print),
                         QX_SLOT(locals_dict, &mode_locals));
QX_DEFINE_CONST_MODULE(watchdog_module, watchdog_globals);
