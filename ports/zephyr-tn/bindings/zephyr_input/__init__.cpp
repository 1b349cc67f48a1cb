/*
 * zephyr_input: the latest touch the RTOS input subsystem reported. The
 * callback runs on the input thread and builds the state event by event; a
 * synchronisation event publishes it whole into the buffered copy, under
 * the critical section, so touch() always reads x, y and pressed of one
 * report together.
 */
#include "ports/zephyr-tn/bindings/zephyr_input/__init__.h"

#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "zephyr/input/input.h"

namespace {

struct zephyr_input_touch_state_t {
    int32_t x;
    int32_t y;
    bool pressed;
};

zephyr_input_touch_state_t touch_state;
zephyr_input_touch_state_t buffered_touch_state;

void zephyr_input_callback(input_event* evt, void*) {
    if (evt->type == INPUT_EV_ABS && evt->code == INPUT_ABS_X) {
        touch_state.x = evt->value;
    } else if (evt->type == INPUT_EV_ABS && evt->code == INPUT_ABS_Y) {
        touch_state.y = evt->value;
    } else if (evt->type == INPUT_EV_KEY && evt->code == INPUT_BTN_TOUCH) {
        touch_state.pressed = evt->value != 0;
    }
    if (evt->sync != 0) {
        common_hal_mcu_disable_interrupts();
        buffered_touch_state = touch_state;
        common_hal_mcu_enable_interrupts();
    }
}

qx_obj_t zephyr_input_touch() {
    common_hal_mcu_disable_interrupts();
    zephyr_input_touch_state_t s = buffered_touch_state;
    common_hal_mcu_enable_interrupts();
    if (!s.pressed) {
        return qx_const_none;
    }
    qx_obj_t xy[2] = {qx_obj_new_int(s.x), qx_obj_new_int(s.y)};
    return qx_obj_new_tuple(2, xy);
}
QX_DEFINE_CONST_FUN_OBJ_0(zephyr_input_touch_obj, zephyr_input_touch);

constexpr qx_rom_map_elem_t zephyr_input_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_zephyr_input)},
    {QX_ROM_QSTR(QX_QSTR_touch), QX_ROM_PTR(&zephyr_input_touch_obj)},
};
QX_DEFINE_CONST_DICT(zephyr_input_globals, zephyr_input_globals_table);

}  // namespace

INPUT_CALLBACK_DEFINE(nullptr, zephyr_input_callback, nullptr);

QX_DEFINE_CONST_MODULE(zephyr_input_module, zephyr_input_globals);
