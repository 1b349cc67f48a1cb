/*
 * The keypad module, and the Python face every scanner class shares: the
 * common argument checks, `events`, `key_count`, `reset` and the matrices'
 * key-number arithmetic. Every method but `deinit` refuses a de-initialised
 * scanner.
 */
#include "shared-bindings/keypad/__init__.h"

#include "py/argcheck.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "shared-bindings/checked_self.h"
#include "shared-bindings/keypad/KeyMatrix.h"
#include "shared-bindings/keypad/Keys.h"
#include "shared-bindings/keypad/ShiftRegisterKeys.h"
#include "shared-bindings/microcontroller/Pin.h"

namespace {

// Holds what the scanner classes have in common. The reset method and the getters turn self into a
// scanner through one checked accessor, then forward to the common_hal functions. The constructors
// use the validation helpers here, and the matrix helpers convert between a key number and its row
// and column, counting along each row in turn. Function and property objects defined outside the
// namespace can be used in the method tables of the individual classes.
constexpr auto live = checked_self<keypad_scanner_obj_t, common_hal_keypad_deinited>;

qx_obj_t keypad_generic_reset(qx_obj_t self_in) {
    common_hal_keypad_generic_reset(live(self_in));
    return qx_const_none;
}

qx_obj_t keypad_generic_get_key_count(qx_obj_t self_in) {
    return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(common_hal_keypad_generic_get_key_count(live(self_in))));
}
QX_DEFINE_CONST_FUN_OBJ_1(keypad_generic_get_key_count_obj, keypad_generic_get_key_count);

qx_obj_t keypad_generic_get_events(qx_obj_t self_in) {
    return common_hal_keypad_generic_get_events(live(self_in));
}
QX_DEFINE_CONST_FUN_OBJ_1(keypad_generic_get_events_obj, keypad_generic_get_events);

const qx_rom_map_elem_t keypad_module_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_keypad)},
    {QX_ROM_QSTR(QX_QSTR_Event), QX_ROM_PTR(&keypad_event_type)},
    {QX_ROM_QSTR(QX_QSTR_EventQueue), QX_ROM_PTR(&keypad_eventqueue_type)},
    {QX_ROM_QSTR(QX_QSTR_KeyMatrix), QX_ROM_PTR(&keypad_keymatrix_type)},
    {QX_ROM_QSTR(QX_QSTR_Keys), QX_ROM_PTR(&keypad_keys_type)},
    {QX_ROM_QSTR(QX_QSTR_ShiftRegisterKeys), QX_ROM_PTR(&keypad_shiftregisterkeys_type)},
};
QX_DEFINE_CONST_DICT(keypad_module_globals, keypad_module_globals_table);

}  // namespace

// Entering a with block applies the same de-initialised test as the accessor above.
QX_DEFINE_CONST_FUN_OBJ_1(keypad_generic_enter_obj, (checked_enter<keypad_scanner_obj_t, common_hal_keypad_deinited>));
QX_DEFINE_CONST_FUN_OBJ_1(keypad_generic_reset_obj, keypad_generic_reset);
QX_DEFINE_CONST_PROPERTY(keypad_generic_key_count_obj, QX_ROM_PTR(&keypad_generic_get_key_count_obj), QX_ROM_NONE);
QX_DEFINE_CONST_PROPERTY(keypad_generic_events_obj, QX_ROM_PTR(&keypad_generic_get_events_obj), QX_ROM_NONE);

// Gives code outside this file the same checked conversion, since the accessor itself is private
// to it.
keypad_scanner_obj_t* keypad_live_scanner(qx_obj_t self_in) {
    return live(self_in);
}

// Reads an object and then two integers from consecutive slots. Callers pass the address of their
// interval slot, so the order of the shared argument rows decides which value is which.
keypad_common_args_t keypad_validate_common_arg_vals(const qx_arg_val_t* args) {
    return keypad_validate_common_args(args[0].u_obj, args[1].u_int, args[2].u_int);
}

keypad_matrix_pins_t keypad_validate_matrix_pins(qx_obj_t row_pins, qx_obj_t column_pins, qstr rows_name) {
    // Both sequences are examined in one call so that a pin given as a row and again as a column
    // can be caught, which separate checks would miss.
    validate_no_duplicate_pins_2(row_pins, column_pins, rows_name, QX_QSTR_column_pins);
    keypad_matrix_pins_t pins;
    pins.rows = keypad_items(row_pins, &pins.num_rows);
    pins.columns = keypad_items(column_pins, &pins.num_columns);
    keypad_validate_free_pins(pins.num_rows, pins.rows);
    keypad_validate_free_pins(pins.num_columns, pins.columns);
    return pins;
}

// Stops with an exception at the first pin that is not free. An empty array passes, so any lower
// limit on the count is left to other checks.
void keypad_validate_free_pins(size_t count, const qx_obj_t* pins) {
    for (size_t i = 0; i < count; i++) {
        validate_obj_is_free_pin(pins[i], QX_QSTR_pin);
    }
}

qx_obj_t keypad_key_number_to_row_column(size_t rows, size_t columns, qx_obj_t key_number) {
    // The last valid key is rows * columns - 1, so a matrix of 4 rows and 3 columns accepts 0 to
    // 11. With no columns the limit is -1 and no key passes, which also keeps the division below
    // from dividing by zero.
    auto key = static_cast<size_t>(qx_arg_validate_int_range(qx_obj_get_int(key_number), 0,
                                                             static_cast<qx_int_t>(rows * columns) - 1,
                                                             QX_QSTR_key_number));
    // With 3 columns, key 7 gives row 7 / 3 = 2 and column 7 % 3 = 1.
    qx_obj_t row_column[2] = {QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(key / columns)),
                              QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(key % columns))};
    return qx_obj_new_tuple(2, row_column);
}

qx_obj_t keypad_row_column_to_key_number(size_t rows, size_t columns, qx_obj_t row, qx_obj_t column) {
    // Row and column are checked separately, because a range check on the result alone would let a
    // column run over into the next row. With 3 columns, row 0 and column 3 would give key 3,
    // which belongs to row 1 and column 0.
    qx_int_t r = qx_arg_validate_int_range(qx_obj_get_int(row), 0, static_cast<qx_int_t>(rows) - 1, QX_QSTR_row);
    qx_int_t c =
        qx_arg_validate_int_range(qx_obj_get_int(column), 0, static_cast<qx_int_t>(columns) - 1, QX_QSTR_column);
    // The exact inverse of the division above: row 2 and column 1 with 3 columns give 2 * 3 + 1 =
    // 7.
    return QX_OBJ_NEW_SMALL_INT(r * static_cast<qx_int_t>(columns) + c);
}

QX_DEFINE_CONST_MODULE(keypad_module, keypad_module_globals);
