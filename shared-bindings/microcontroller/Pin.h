/*
 * Pins: constant objects, one per GPIO line, that carry the module package's
 * pad number. Pins cannot be made in Python and compare by identity. The
 * helpers below are the checks every constructor that takes pins makes; a
 * pin is named in messages by its first board name, else by its
 * microcontroller.pin name.
 */
#pragma once

#include <cstdint>

#include "py/obj.h"

struct mcu_pin_obj_t {
    qx_obj_base_t base;
    uint16_t package_pin;
};
extern const qx_obj_type_t mcu_pin_type;

// The 48 pin objects (pin_P0_00 ... pin_P1_15).
extern const mcu_pin_obj_t pin_P0_00, pin_P0_01, pin_P0_02, pin_P0_03, pin_P0_04, pin_P0_05, pin_P0_06, pin_P0_07, pin_P0_08, pin_P0_09, pin_P0_10, pin_P0_11, pin_P0_12, pin_P0_13, pin_P0_14, pin_P0_15, pin_P0_16, pin_P0_17, pin_P0_18, pin_P0_19, pin_P0_20, pin_P0_21, pin_P0_22, pin_P0_23, pin_P0_24, pin_P0_25, pin_P0_26, pin_P0_27, pin_P0_28, pin_P0_29, pin_P0_30, pin_P0_31, pin_P1_00, pin_P1_01, pin_P1_02, pin_P1_03, pin_P1_04, pin_P1_05, pin_P1_06, pin_P1_07, pin_P1_08, pin_P1_09, pin_P1_10, pin_P1_11, pin_P1_12, pin_P1_13, pin_P1_14, pin_P1_15;
// The microcontroller.pin module and its table.
struct qx_obj_module_t;
struct qx_obj_dict_t;
extern const qx_obj_module_t mcu_pin_module;
extern const qx_obj_dict_t mcu_pin_globals;

// A Pin, or the standard TypeError naming arg_name; the _in form is the
// check of an element of a sequence.
const mcu_pin_obj_t* validate_obj_is_pin(qx_obj_t obj, qstr arg_name);
const mcu_pin_obj_t* validate_obj_is_pin_in(qx_obj_t obj, qstr arg_name);
// A pin that is free, else ValueError "%q in use" with its name; null passes.
void assert_pin_free(const mcu_pin_obj_t* pin);
const mcu_pin_obj_t* validate_obj_is_free_pin(qx_obj_t obj, qstr arg_name);
// None comes back as null.
const mcu_pin_obj_t* validate_obj_is_free_pin_or_none(qx_obj_t obj, qstr arg_name);
// Every element a pin and none twice (TypeError otherwise).
void validate_no_duplicate_pins(qx_obj_t seq, qstr arg_name);
void validate_no_duplicate_pins_2(qx_obj_t seq1, qx_obj_t seq2, qstr name1, qstr name2);
[[noreturn]] void raise_ValueError_invalid_pin();
[[noreturn]] void raise_ValueError_invalid_pins();

// The bare name messages use (RED_LED for P1_15, P0_00 for a pin without a
// board name).
qstr common_hal_mcu_pin_name(const mcu_pin_obj_t* pin);
// True for null; else the broker holds no claim on the pin.
bool common_hal_mcu_pin_is_free(const mcu_pin_obj_t* pin);
