/*
 * keypad: scanners that watch keys from the supervisor tick. Every scanner
 * class starts with the same head, which the tick and the shared methods
 * use; its funcs table is the class's own scan and key count. A scanner is
 * live while `events` is set.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "shared-bindings/digitalio/enums.h"
#include "shared-bindings/keypad/EventQueue.h"

struct keypad_scanner_obj_t;

struct keypad_scanner_funcs_t {
    void (*scan_now)(keypad_scanner_obj_t* self, qx_obj_t timestamp);
    size_t (*get_key_count)(keypad_scanner_obj_t* self);
};

struct keypad_scanner_obj_t {
    qx_obj_base_t base;
    keypad_scanner_obj_t* next;
    const keypad_scanner_funcs_t* funcs;
    uint64_t next_scan_ticks;
    int8_t* debounce_counter;
    keypad_eventqueue_obj_t* events;
    uint32_t interval_ticks;
    uint8_t debounce_threshold;
};

// The arguments every scanner takes, checked.
struct keypad_common_args_t {
    uint32_t interval_ticks;
    size_t max_events;
    uint8_t debounce_threshold;
};
// Their rows at the end of every scanner's argument table, and their check.
#define KEYPAD_COMMON_ARG_ROWS                                                                 \
    {QX_QSTR_interval, QX_ARG_KW_ONLY | QX_ARG_OBJ, {}},                                         \
        {QX_QSTR_max_events, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(64)},               \
        {QX_QSTR_debounce_threshold, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(1)}
keypad_common_args_t keypad_validate_common_args(qx_obj_t interval, qx_int_t max_events,
                                                 qx_int_t debounce_threshold);
union qx_arg_val_t;
// The three values parsed from those rows, args[0..2].
keypad_common_args_t keypad_validate_common_arg_vals(const union qx_arg_val_t* args);
// A matrix's two pin sequences: no pin twice within or between them, each free.
struct keypad_matrix_pins_t {
    size_t num_rows;
    qx_obj_t* rows;
    size_t num_columns;
    qx_obj_t* columns;
};
void keypad_validate_free_pins(size_t count, const qx_obj_t* pins);
keypad_matrix_pins_t keypad_validate_matrix_pins(qx_obj_t row_pins, qx_obj_t column_pins, qstr rows_name);
// A scanner's key count must leave the pressed bit free.
size_t keypad_validate_key_count(uint64_t count, qstr arg_name);

void keypad_allocate_common(keypad_scanner_obj_t* self, size_t key_count, const keypad_common_args_t* args);
void keypad_start_common(keypad_scanner_obj_t* self, keypad_eventqueue_obj_t* events);
void keypad_deregister_scanner(keypad_scanner_obj_t* self);
// True (and the counter moved to its new end) when the key changed state.
bool keypad_debounce(keypad_scanner_obj_t* self, size_t key_number, bool current);
// Debounces one reading and records the change, if any.
void keypad_record_reading(keypad_scanner_obj_t* self, size_t key_number, bool current, qx_obj_t timestamp);
bool common_hal_keypad_deinited(const keypad_scanner_obj_t* self);
void common_hal_keypad_generic_reset(keypad_scanner_obj_t* self);
size_t common_hal_keypad_generic_get_key_count(keypad_scanner_obj_t* self);
keypad_eventqueue_obj_t* common_hal_keypad_generic_get_events(keypad_scanner_obj_t* self);
// The supervisor tick's scan of every scanner that is due.
void keypad_tick();

// DigitalInOuts for a sequence of pins (checked free beforehand), as a tuple.
qx_obj_t keypad_digitalinouts_tuple(size_t count, const qx_obj_t* pins, qstr arg_name);
void keypad_deinit_digitalinouts(qx_obj_t tuple);
// A tuple's items and count.
inline qx_obj_t* keypad_items(qx_obj_t tuple, size_t* count) {
    qx_obj_t* items;
    qx_obj_get_array(tuple, count, &items);
    return items;
}
inline size_t keypad_count(qx_obj_t tuple) {
    size_t n;
    keypad_items(tuple, &n);
    return n;
}
void keypad_switch_to_inputs(qx_obj_t tuple, digitalio_pull_t pull);
// The pull that holds open keys of a matrix at their idle level.
inline digitalio_pull_t keypad_matrix_pull(bool columns_to_anodes) {
    return columns_to_anodes ? PULL_UP : PULL_DOWN;
}
// Reads a matrix's columns into the debouncer: key first_key + i * stride for column i.
void keypad_scan_columns(keypad_scanner_obj_t* self, qx_obj_t columns, bool columns_to_anodes, size_t first_key,
                         size_t stride, qx_obj_t timestamp);

// The methods every scanner class shares.
extern const struct qx_obj_fun_builtin_fixed_t keypad_generic_enter_obj;
extern const struct qx_obj_fun_builtin_fixed_t keypad_generic_reset_obj;
extern const struct qx_rom_property_t keypad_generic_events_obj;
extern const struct qx_rom_property_t keypad_generic_key_count_obj;
// The locals every scanner class has, with its own deinit.
#define KEYPAD_SCANNER_LOCALS(deinit_obj)                                             \
    {QX_ROM_QSTR(QX_QSTR_deinit), QX_ROM_PTR(&(deinit_obj))},                          \
        {QX_ROM_QSTR(QX_QSTR___del__), QX_ROM_PTR(&(deinit_obj))},                     \
        {QX_ROM_QSTR(QX_QSTR___enter__), QX_ROM_PTR(&keypad_generic_enter_obj)},        \
        {QX_ROM_QSTR(QX_QSTR___exit__), QX_ROM_PTR(&default___exit___obj)},             \
        {QX_ROM_QSTR(QX_QSTR_events), QX_ROM_PTR(&keypad_generic_events_obj)},          \
        {QX_ROM_QSTR(QX_QSTR_key_count), QX_ROM_PTR(&keypad_generic_key_count_obj)},    \
        {QX_ROM_QSTR(QX_QSTR_reset), QX_ROM_PTR(&keypad_generic_reset_obj)}
// key_number_to_row_column and row_column_to_key_number of the matrices.
qx_obj_t keypad_key_number_to_row_column(size_t rows, size_t columns, qx_obj_t key_number);
qx_obj_t keypad_row_column_to_key_number(size_t rows, size_t columns, qx_obj_t row, qx_obj_t column);
keypad_scanner_obj_t* keypad_live_scanner(qx_obj_t self_in);
// The two methods for a matrix class T with its row and column counts.
template <class T, size_t (*rows)(T*), size_t (*columns)(T*)>
qx_obj_t keypad_matrix_key_number_to_row_column(qx_obj_t self_in, qx_obj_t key_number) {
    auto* self = reinterpret_cast<T*>(keypad_live_scanner(self_in));
    return keypad_key_number_to_row_column(rows(self), columns(self), key_number);
}
template <class T, size_t (*rows)(T*), size_t (*columns)(T*)>
qx_obj_t keypad_matrix_row_column_to_key_number(qx_obj_t self_in, qx_obj_t row, qx_obj_t column) {
    auto* self = reinterpret_cast<T*>(keypad_live_scanner(self_in));
    return keypad_row_column_to_key_number(rows(self), columns(self), row, column);
}

extern const struct qx_obj_module_t keypad_module;
