/*
 * The microcontroller module: the processor, the busy-wait, the critical
 * section, the run mode of the next reset, the reset itself, and the pins.
 * RunMode's members hold only their type; anything else of the type prints
 * as NORMAL.
 */
#include "shared-bindings/microcontroller/__init__.h"

#include "py/misc.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/microcontroller/Processor.h"
#include "shared-bindings/nvm/ByteArray.h"
#include "shared-bindings/util.h"
#include "shared-bindings/watchdog/WatchDogTimer.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Exposes chip control to Python through thin wrappers over the common_hal layer, along with the
// run mode members that select how the next reset starts. The members have identical contents and
// are told apart by address alone, so printing and on_next_reset both search one table of member
// addresses. A second table, matched by index, turns the member found into the native mode.
// Choosing a mode only passes it on; the reset is a separate call.
struct runmode_obj_t {
    qx_obj_base_t base;
};

constinit const runmode_obj_t runmode_uf2 = {{&mcu_runmode_type}};
constinit const runmode_obj_t runmode_normal = {{&mcu_runmode_type}};
constinit const runmode_obj_t runmode_safe_mode = {{&mcu_runmode_type}};
constinit const runmode_obj_t runmode_bootloader = {{&mcu_runmode_type}};

// In mcu_runmode_t order; NORMAL first as the name of any other object of the type.
constexpr tn_named_member runmode_members[] = {
    {&runmode_normal, QX_QSTR_NORMAL},
    {&runmode_uf2, QX_QSTR_UF2},
    {&runmode_safe_mode, QX_QSTR_SAFE_MODE},
    {&runmode_bootloader, QX_QSTR_BOOTLOADER},
};
// Must stay in step with runmode_members, because on_next_reset uses the index found there:
// position 2 is SAFE_MODE in both. A new mode needs an entry at the same position in each.
constexpr mcu_runmode_t runmode_values[] = {RUNMODE_NORMAL, RUNMODE_UF2, RUNMODE_SAFE_MODE, RUNMODE_BOOTLOADER};

void runmode_print(const qx_print_t* print, qx_obj_t self, qx_print_kind_t) {
    print_named_member(print, QX_QSTR_microcontroller, self, runmode_members, QX_ARRAY_SIZE(runmode_members));
}

// The order of rows is free here, unlike in the two tables above, since these are looked up by
// name.
constexpr qx_rom_map_elem_t runmode_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_UF2), QX_ROM_PTR(&runmode_uf2)},
    {QX_ROM_QSTR(QX_QSTR_NORMAL), QX_ROM_PTR(&runmode_normal)},
    {QX_ROM_QSTR(QX_QSTR_SAFE_MODE), QX_ROM_PTR(&runmode_safe_mode)},
    {QX_ROM_QSTR(QX_QSTR_BOOTLOADER), QX_ROM_PTR(&runmode_bootloader)},
};
QX_DEFINE_CONST_DICT(runmode_locals, runmode_locals_table);

// A negative delay is refused: taken as unsigned it would be a busy wait of
// over an hour that nothing can interrupt.
qx_obj_t mcu_delay_us(qx_obj_t delay_obj) {
    // Zero is accepted. A delay of -1 would otherwise become 4294967295 microseconds, about 71
    // minutes.
    qx_int_t delay = qx_arg_validate_int_min(qx_obj_get_int(delay_obj), 0, QX_QSTR_delay);
    common_hal_mcu_delay_us(static_cast<uint32_t>(delay));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(mcu_delay_us_obj, mcu_delay_us);

// Interrupts stay off after this returns to the script; nothing here turns them back on, so the
// script must call enable_interrupts itself.
qx_obj_t mcu_disable_interrupts() {
    common_hal_mcu_disable_interrupts();
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_0(mcu_disable_interrupts_obj, mcu_disable_interrupts);

qx_obj_t mcu_enable_interrupts() {
    common_hal_mcu_enable_interrupts();
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_0(mcu_enable_interrupts_obj, mcu_enable_interrupts);

// Compares by identity and stops at the first match: UF2 is found at index 1, and
// runmode_values[1] is passed on.
qx_obj_t mcu_on_next_reset(qx_obj_t run_mode) {
    for (size_t i = 0; i < QX_ARRAY_SIZE(runmode_members); i++) {
        if (run_mode == runmode_members[i].obj) {
            common_hal_mcu_on_next_reset(runmode_values[i]);
            return qx_const_none;
        }
    }
    // Reached for any object other than the four members, whatever its type, so a wrong type also
    // gives a ValueError here.
    qx_raise_ValueError_varg(QX_ERROR_TEXT("Invalid %q"), QX_QSTR_run_mode);
}
QX_DEFINE_CONST_FUN_OBJ_1(mcu_on_next_reset_obj, mcu_on_next_reset);

qx_obj_t mcu_reset() {
    // The function has no return statement, so this call must not return.
    common_hal_mcu_reset();
}
QX_DEFINE_CONST_FUN_OBJ_0(mcu_reset_obj, mcu_reset);

// Holds ready-made objects, such as cpu, watchdog and nvm, beside their types and functions. pin
// and Pin differ only in case: the first is the module of pin objects, the second their type.
constexpr qx_rom_map_elem_t mcu_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_microcontroller)},
    {QX_ROM_QSTR(QX_QSTR_cpu), QX_ROM_PTR(&common_hal_mcu_processor_obj)},
    {QX_ROM_QSTR(QX_QSTR_delay_us), QX_ROM_PTR(&mcu_delay_us_obj)},
    {QX_ROM_QSTR(QX_QSTR_disable_interrupts), QX_ROM_PTR(&mcu_disable_interrupts_obj)},
    {QX_ROM_QSTR(QX_QSTR_enable_interrupts), QX_ROM_PTR(&mcu_enable_interrupts_obj)},
    {QX_ROM_QSTR(QX_QSTR_on_next_reset), QX_ROM_PTR(&mcu_on_next_reset_obj)},
    {QX_ROM_QSTR(QX_QSTR_reset), QX_ROM_PTR(&mcu_reset_obj)},
    {QX_ROM_QSTR(QX_QSTR_watchdog), QX_ROM_PTR(&common_hal_mcu_watchdogtimer_obj)},
    {QX_ROM_QSTR(QX_QSTR_ResetReason), QX_ROM_PTR(&mcu_reset_reason_type)},
    {QX_ROM_QSTR(QX_QSTR_RunMode), QX_ROM_PTR(&mcu_runmode_type)},
    {QX_ROM_QSTR(QX_QSTR_Pin), QX_ROM_PTR(&mcu_pin_type)},
    {QX_ROM_QSTR(QX_QSTR_Processor), QX_ROM_PTR(&mcu_processor_type)},
    {QX_ROM_QSTR(QX_QSTR_pin), QX_ROM_PTR(&mcu_pin_module)},
    {QX_ROM_QSTR(QX_QSTR_nvm), QX_ROM_PTR(&common_hal_mcu_nvm_obj)},
};
QX_DEFINE_CONST_DICT(mcu_globals, mcu_globals_table);

}  // namespace

// No make_new slot is given, so scripts use the members from the locals table.
QX_DEFINE_CONST_OBJ_TYPE(mcu_runmode_type, QX_QSTR_RunMode, 0, QX_SLOT(print, runmode_print),
                         QX_SLOT(locals_dict, &runmode_locals));
QX_DEFINE_CONST_MODULE(microcontroller_module, mcu_globals);
