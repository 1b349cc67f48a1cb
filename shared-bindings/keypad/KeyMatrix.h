// keypad.KeyMatrix: keys at the crossings of row and column wires, with a
// diode per key; rows are driven one at a time and the columns read.
#pragma once

#include "shared-bindings/keypad/__init__.h"

struct keypad_keymatrix_obj_t {
    keypad_scanner_obj_t base;
    qx_obj_t row_digitalinouts;
    qx_obj_t column_digitalinouts;
    bool columns_to_anodes;
};

extern const qx_obj_type_t keypad_keymatrix_type;

void common_hal_keypad_keymatrix_construct(keypad_keymatrix_obj_t* self, size_t num_rows, const qx_obj_t* row_pins,
                                           size_t num_columns, const qx_obj_t* column_pins, bool columns_to_anodes,
                                           const keypad_common_args_t* args);
void common_hal_keypad_keymatrix_deinit(keypad_keymatrix_obj_t* self);
size_t common_hal_keypad_keymatrix_get_row_count(keypad_keymatrix_obj_t* self);
size_t common_hal_keypad_keymatrix_get_column_count(keypad_keymatrix_obj_t* self);
