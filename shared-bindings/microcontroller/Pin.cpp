/*
 * The Pin type and the pin checks. A pin's name is found by searching the
 * board table in its stored order (the first row holding the pin names it),
 * then the microcontroller.pin table.
 */
#include "shared-bindings/microcontroller/Pin.h"

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/print.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "shared-bindings/board/__init__.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// The key of the first entry of `dict` whose value is `pin`, or 0.
qstr name_in(const qx_obj_dict_t& dict, const mcu_pin_obj_t* pin) {
    // Searches linearly and stops at the first match, so when a board gives one pin two names, the
    // earlier row wins. Moving rows in the table can therefore change the name that messages show.
    const qx_map_t& map = dict.map;
    for (size_t i = 0; i < map.used; i++) {
        // Pins compare by address, so rows that hold other objects do not match.
        if (map.table[i].value == pin) {
            return QX_OBJ_QSTR_VALUE(map.table[i].key);
        }
    }
    // Callers rely on 0 meaning that no name was found.
    return 0;
}

void pin_print(const qx_print_t* print, qx_obj_t self_in, qx_print_kind_t) {
    auto* pin = static_cast<const mcu_pin_obj_t*>(self_in);
    // A pin with a board name prints as, for example, board.RED_LED; the longer
    // microcontroller.pin form is used only when the board table has no row for it.
    if (qstr name = name_in(board_module_globals, pin); name != 0) {
        qx_printf(print, "%q.%q", QX_QSTR_board, name);
        return;
    }
    qx_printf(print, "%q.%q.%q", QX_QSTR_microcontroller, QX_QSTR_pin, name_in(mcu_pin_globals, pin));
}

// Also hands the length and items back, so that a caller can go on to compare two sequences. An
// empty sequence passes.
void check_duplicates(qx_obj_t seq, qstr arg_name, size_t* len, qx_obj_t** items) {
    qx_obj_get_array(seq, len, items);
    for (size_t i = 0; i < *len; i++) {
        // The type check comes before the comparisons, so an element that is not a pin is reported
        // as such. For [A, B, A] the third element matches at i = 2, j = 0 and raises.
        validate_obj_is_pin_in((*items)[i], arg_name);
        for (size_t j = 0; j < i; j++) {
            if ((*items)[i] == (*items)[j]) {
                qx_raise_TypeError_varg(QX_ERROR_TEXT("%q contains duplicate pins"), arg_name);
            }
        }
    }
}

}  // namespace

// There is no make_new slot, so the type offers scripts no constructor.
QX_DEFINE_CONST_OBJ_TYPE(mcu_pin_type, QX_QSTR_Pin, 0, QX_SLOT(print, pin_print));

// Looks in the tables in the same order as pin_print but returns the name without its module
// prefix; 0 means neither table has the pin.
qstr common_hal_mcu_pin_name(const mcu_pin_obj_t* pin) {
    qstr name = name_in(board_module_globals, pin);
    return name != 0 ? name : name_in(mcu_pin_globals, pin);
}

const mcu_pin_obj_t* validate_obj_is_pin(qx_obj_t obj, qstr arg_name) {
    return static_cast<const mcu_pin_obj_t*>(qx_arg_validate_type(obj, &mcu_pin_type, arg_name));
}

const mcu_pin_obj_t* validate_obj_is_pin_in(qx_obj_t obj, qstr arg_name) {
    return static_cast<const mcu_pin_obj_t*>(qx_arg_validate_type_in(obj, &mcu_pin_type, arg_name));
}

void assert_pin_free(const mcu_pin_obj_t* pin) {
    // Besides null, the None object itself may arrive here as a pin pointer, and it passes too.
    if (pin != nullptr && static_cast<qx_const_obj_t>(pin) != qx_const_none && !common_hal_mcu_pin_is_free(pin)) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q in use"), common_hal_mcu_pin_name(pin));
    }
}

const mcu_pin_obj_t* validate_obj_is_free_pin(qx_obj_t obj, qstr arg_name) {
    const mcu_pin_obj_t* pin = validate_obj_is_pin(obj, arg_name);
    assert_pin_free(pin);
    return pin;
}

const mcu_pin_obj_t* validate_obj_is_free_pin_or_none(qx_obj_t obj, qstr arg_name) {
    // None has to be caught first, because the pin check would reject it with a TypeError.
    return obj == qx_const_none ? nullptr : validate_obj_is_free_pin(obj, arg_name);
}

void validate_no_duplicate_pins(qx_obj_t seq, qstr arg_name) {
    size_t len;
    qx_obj_t* items;
    check_duplicates(seq, arg_name, &len, &items);
}

// Each sequence is checked on its own before the two are compared, so a repeat inside one is
// reported under that name alone. With [A, B] and [B, C], i = 1 and j = 0 match and the error
// names both. Whether the pins are free is not looked at here.
void validate_no_duplicate_pins_2(qx_obj_t seq1, qx_obj_t seq2, qstr name1, qstr name2) {
    size_t len1, len2;
    qx_obj_t *items1, *items2;
    check_duplicates(seq1, name1, &len1, &items1);
    check_duplicates(seq2, name2, &len2, &items2);
    for (size_t i = 0; i < len1; i++) {
        for (size_t j = 0; j < len2; j++) {
            if (items1[i] == items2[j]) {
                qx_raise_TypeError_varg(QX_ERROR_TEXT("%q and %q contain duplicate pins"), name1, name2);
            }
        }
    }
}

void raise_ValueError_invalid_pin() {
    qx_raise_ValueError_varg(QX_ERROR_TEXT("Invalid %q"), QX_QSTR_pin);
}

void raise_ValueError_invalid_pins() {
    qx_raise_ValueError_varg(QX_ERROR_TEXT("Invalid %q"), QX_QSTR_pins);
}
