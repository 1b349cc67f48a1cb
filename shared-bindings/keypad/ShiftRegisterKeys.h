// keypad.ShiftRegisterKeys: keys read through parallel-in, serial-out shift
// registers (74HC165-style), one or more chains sharing clock and latch.
#pragma once

#include "shared-bindings/keypad/__init__.h"

struct keypad_shiftregisterkeys_obj_t {
    keypad_scanner_obj_t base;
    qx_obj_t clock;
    qx_obj_t latch;
    qx_obj_t data_pins;     // tuple of DigitalInOut
    uint32_t* key_counts;   // one per data pin
    size_t num_key_counts;
    size_t max_key_count;
    bool value_when_pressed;
    bool value_to_latch;
};

extern const qx_obj_type_t keypad_shiftregisterkeys_type;

void common_hal_keypad_shiftregisterkeys_construct(keypad_shiftregisterkeys_obj_t* self, qx_obj_t clock_pin,
                                                   size_t num_data_pins, const qx_obj_t* data_pins,
                                                   qx_obj_t latch_pin, bool value_to_latch, size_t num_key_counts,
                                                   const uint32_t* key_counts, bool value_when_pressed,
                                                   const keypad_common_args_t* args);
void common_hal_keypad_shiftregisterkeys_deinit(keypad_shiftregisterkeys_obj_t* self);
