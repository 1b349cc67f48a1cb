// keypad.Keys: one key per pin, each read directly.
#pragma once

#include "shared-bindings/keypad/__init__.h"

struct keypad_keys_obj_t {
    keypad_scanner_obj_t base;
    qx_obj_t digitalinouts;  // tuple of DigitalInOut
    bool value_when_pressed;
};

extern const qx_obj_type_t keypad_keys_type;

void common_hal_keypad_keys_construct(keypad_keys_obj_t* self, size_t num_pins, const qx_obj_t* pins,
                                      bool value_when_pressed, bool pull, const keypad_common_args_t* args);
void common_hal_keypad_keys_deinit(keypad_keys_obj_t* self);
