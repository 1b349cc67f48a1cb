/*
 * watchdog.WatchDogTimer: feed(), and the timeout and mode properties of the
 * single object microcontroller.watchdog (no constructor). A timeout or a
 * mode needs at least one millisecond.
 */
#include "shared-bindings/watchdog/WatchDogTimer.h"

#include "py/argcheck.h"
#include "py/enum.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objfloat.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/watchdog/__init__.h"

namespace {

// Turns Python calls on the watchdog object into calls on the port layer, which holds the timeout
// and the mode. This layer keeps no state of its own: getters ask the port each time, and setters
// check the value before they hand it on. The two properties are linked, because a mode is
// accepted only while the port reports a usable timeout, so a program sets the timeout first and
// the mode second.
watchdog_watchdogtimer_obj_t* self_of(qx_obj_t self_in) {
    return static_cast<watchdog_watchdogtimer_obj_t*>(QX_OBJ_TO_PTR(self_in));
}

// The condition is written as a negated >= so that NaN, for which every comparison is false, is
// refused as well. A timeout of 0.0005 gives 0.5 and is refused; 0.002 gives 2 and passes.
void require_one_ms(float seconds) {
    if (!(seconds * 1000.0f >= 1.0f)) {
        qx_arg_error_invalid(QX_QSTR_timeout);
    }
}

qx_obj_t watchdog_feed(qx_obj_t self_in) {
    watchdog_watchdogtimer_obj_t* self = self_of(self_in);
    // With no mode set, feeding does nothing and raises no error, so a program may call feed()
    // whether or not the watchdog is in use.
    if (common_hal_watchdog_get_mode(self) != WATCHDOGMODE_NONE) {
        common_hal_watchdog_feed(self);
    }
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(watchdog_feed_obj, watchdog_feed);

qx_obj_t watchdog_get_timeout(qx_obj_t self_in) {
    return qx_obj_new_float(common_hal_watchdog_get_timeout(self_of(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(watchdog_get_timeout_obj, watchdog_get_timeout);

qx_obj_t watchdog_set_timeout(qx_obj_t self_in, qx_obj_t timeout_obj) {
    float timeout = qx_obj_get_float(timeout_obj);
    // Checked before the port is called, so a refused value leaves the present timeout untouched.
    require_one_ms(timeout);
    common_hal_watchdog_set_timeout(self_of(self_in), timeout);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(watchdog_set_timeout_obj, watchdog_set_timeout);
QX_DEFINE_CONST_PROPERTY(watchdog_timeout_obj, QX_ROM_PTR(&watchdog_get_timeout_obj),
                         QX_ROM_PTR(&watchdog_set_timeout_obj));

qx_obj_t watchdog_get_mode(qx_obj_t self_in) {
    watchdog_watchdogmode_t mode = common_hal_watchdog_get_mode(self_of(self_in));
    // WATCHDOGMODE_NONE has no enum member to look up, so it is answered as None before the
    // search.
    return mode == WATCHDOGMODE_NONE ? qx_const_none : tn_enum_find(&watchdog_watchdogmode_type, mode);
}
QX_DEFINE_CONST_FUN_OBJ_1(watchdog_get_mode_obj, watchdog_get_mode);

qx_obj_t watchdog_set_mode(qx_obj_t self_in, qx_obj_t mode_obj) {
    watchdog_watchdogtimer_obj_t* self = self_of(self_in);
    auto mode = WATCHDOGMODE_NONE;
    // None skips both the enum conversion and the timeout check, so a request for no mode reaches
    // the port whatever the timeout is.
    if (mode_obj != qx_const_none) {
        mode = static_cast<watchdog_watchdogmode_t>(tn_enum_value(&watchdog_watchdogmode_type, mode_obj, QX_QSTR_mode));
        // Reads the timeout already held by the port; if it is too short, the error names timeout
        // although mode was being assigned.
        require_one_ms(common_hal_watchdog_get_timeout(self));
    }
    common_hal_watchdog_set_mode(self, mode);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(watchdog_set_mode_obj, watchdog_set_mode);
QX_DEFINE_CONST_PROPERTY(watchdog_mode_obj, QX_ROM_PTR(&watchdog_get_mode_obj), QX_ROM_PTR(&watchdog_set_mode_obj));

constexpr qx_rom_map_elem_t watchdog_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_feed), QX_ROM_PTR(&watchdog_feed_obj)},
    {QX_ROM_QSTR(QX_QSTR_timeout), QX_ROM_PTR(&watchdog_timeout_obj)},
    {QX_ROM_QSTR(QX_QSTR_mode), QX_ROM_PTR(&watchdog_mode_obj)},
};
QX_DEFINE_CONST_DICT(watchdog_locals, watchdog_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(watchdog_watchdogtimer_type, QX_QSTR_WatchDogTimer, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(locals_dict, &watchdog_locals));
