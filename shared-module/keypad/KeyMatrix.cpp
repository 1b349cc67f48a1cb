/*
 * KeyMatrix: each row in turn is driven to the active level while the
 * columns are read; a closed key (through its diode) pulls its column to
 * the row's level against the column's pull. After its columns are read the
 * row is driven back to the idle level for a moment, so the wire's charge is
 * gone before the next row is read, then released to its pull.
 */
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/keypad/KeyMatrix.h"
#include "shared-bindings/microcontroller/__init__.h"

namespace {

keypad_keymatrix_obj_t* matrix(keypad_scanner_obj_t* self) {
    return reinterpret_cast<keypad_keymatrix_obj_t*>(self);
}

size_t keymatrix_get_key_count(keypad_scanner_obj_t* self) {
    return common_hal_keypad_keymatrix_get_row_count(matrix(self)) *
           common_hal_keypad_keymatrix_get_column_count(matrix(self));
}

void keymatrix_scan_now(keypad_scanner_obj_t* self, qx_obj_t timestamp) {
    keypad_keymatrix_obj_t* m = matrix(self);
    size_t rows;
    qx_obj_t* row_items = keypad_items(m->row_digitalinouts, &rows);
    size_t columns = common_hal_keypad_keymatrix_get_column_count(m);
    for (size_t r = 0; r < rows; r++) {
        digitalinout_switch_to_output(row_items[r], !m->columns_to_anodes, DRIVE_MODE_PUSH_PULL);
        keypad_scan_columns(self, m->column_digitalinouts, m->columns_to_anodes, r * columns, 1, timestamp);
        digitalinout_set_value(row_items[r], m->columns_to_anodes);
        common_hal_mcu_delay_us(1);
        digitalinout_switch_to_input(row_items[r], keypad_matrix_pull(m->columns_to_anodes));
    }
}

constexpr keypad_scanner_funcs_t keymatrix_funcs = {keymatrix_scan_now, keymatrix_get_key_count};

}  // namespace

void common_hal_keypad_keymatrix_construct(keypad_keymatrix_obj_t* self, size_t num_rows, const qx_obj_t* row_pins,
                                           size_t num_columns, const qx_obj_t* column_pins, bool columns_to_anodes,
                                           const keypad_common_args_t* args) {
    self->base.events = nullptr;
    self->row_digitalinouts = keypad_digitalinouts_tuple(num_rows, row_pins, QX_QSTR_row_pins);
    self->column_digitalinouts = keypad_digitalinouts_tuple(num_columns, column_pins, QX_QSTR_column_pins);
    self->columns_to_anodes = columns_to_anodes;
    self->base.funcs = &keymatrix_funcs;
    keypad_allocate_common(&self->base, num_rows * num_columns, args);
    keypad_eventqueue_obj_t* events = keypad_eventqueue_new(args->max_events);
    keypad_switch_to_inputs(self->row_digitalinouts, keypad_matrix_pull(columns_to_anodes));
    keypad_switch_to_inputs(self->column_digitalinouts, keypad_matrix_pull(columns_to_anodes));
    keypad_start_common(&self->base, events);
}

void common_hal_keypad_keymatrix_deinit(keypad_keymatrix_obj_t* self) {
    if (common_hal_keypad_deinited(&self->base)) {
        return;
    }
    keypad_deregister_scanner(&self->base);
    keypad_deinit_digitalinouts(self->row_digitalinouts);
    keypad_deinit_digitalinouts(self->column_digitalinouts);
    self->row_digitalinouts = qx_const_none;
    self->column_digitalinouts = qx_const_none;
    self->base.events = nullptr;
}

size_t common_hal_keypad_keymatrix_get_row_count(keypad_keymatrix_obj_t* self) {
    return keypad_count(self->row_digitalinouts);
}

size_t common_hal_keypad_keymatrix_get_column_count(keypad_keymatrix_obj_t* self) {
    return keypad_count(self->column_digitalinouts);
}
