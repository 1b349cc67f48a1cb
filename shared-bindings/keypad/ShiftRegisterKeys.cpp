// keypad.ShiftRegisterKeys's Python face.
#include "shared-bindings/keypad/ShiftRegisterKeys.h"

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objtype.h"
#include "shared-bindings/checked_self.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/util.h"

namespace {

using self_t = keypad_shiftregisterkeys_obj_t;

// One pin, or a sequence of them.
qx_obj_t* data_pins_of(qx_obj_t* data, size_t* count) {
    // Turns Python arguments into a shift register scanner that reads one data pin or several,
    // each with its own key count. Two helpers reduce a single value or a sequence to an array and
    // a length, so the constructor sees one form. The data pins are settled first, because the
    // counts must match them in number. The scanner is allocated only after the checks, and the
    // temporary count array is freed once it is built.
    if (qx_obj_is_type(*data, &mcu_pin_type)) {
        *count = 1;
        // The caller's own argument slot serves as a one-element array. The result is therefore
        // valid only as long as that slot, which is why data comes in by pointer.
        return data;
    }
    return keypad_items(*data, count);
}

// One count for every data pin, each at least 1; their sum must leave the pressed bit free.
uint32_t* key_counts_of(qx_obj_t key_count, size_t num_data_pins) {
    uint32_t* counts = m_new<uint32_t>(num_data_pins);
    // Summed in 64 bits, since several 32-bit counts could wrap a narrower total and pass the
    // limit check.
    uint64_t total = 0;
    if (qx_obj_is_int(key_count)) {
        // A bare integer stands for exactly one count, so it is accepted only with one data pin.
        // Two data pins with a key_count of 8 raise here.
        qx_arg_validate_length(1, num_data_pins, QX_QSTR_key_count);
        counts[0] = static_cast<uint32_t>(qx_arg_validate_int_min(qx_obj_get_int(key_count), 1, QX_QSTR_key_count));
        total = counts[0];
    } else {
        size_t n;
        qx_obj_t* items = keypad_items(key_count, &n);
        // This check also guards the loop below: counts has room for num_data_pins entries, and
        // from here on n is equal to that.
        qx_arg_validate_length(n, num_data_pins, QX_QSTR_key_count);
        for (size_t i = 0; i < n; i++) {
            counts[i] = static_cast<uint32_t>(qx_arg_validate_int_min(qx_obj_get_int(items[i]), 1, QX_QSTR_key_count));
            total += counts[i];
        }
    }
    // The limit applies to the sum over the chains, so counts of 8 and 16 are checked as 24 keys.
    keypad_validate_key_count(total, QX_QSTR_key_count);
    return counts;
}

qx_obj_t shiftregisterkeys_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_clock, ARG_data, ARG_latch, ARG_value_to_latch, ARG_key_count, ARG_value_when_pressed, ARG_interval };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_clock, QX_ARG_REQUIRED | QX_ARG_KW_ONLY | QX_ARG_OBJ, {}},
        {QX_QSTR_data, QX_ARG_REQUIRED | QX_ARG_KW_ONLY | QX_ARG_OBJ, {}},
        {QX_QSTR_latch, QX_ARG_REQUIRED | QX_ARG_KW_ONLY | QX_ARG_OBJ, {}},
        {QX_QSTR_value_to_latch, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(true)},
        {QX_QSTR_key_count, QX_ARG_REQUIRED | QX_ARG_KW_ONLY | QX_ARG_OBJ, {}},
        {QX_QSTR_value_when_pressed, QX_ARG_REQUIRED | QX_ARG_KW_ONLY | QX_ARG_BOOL, {}},
        KEYPAD_COMMON_ARG_ROWS,
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed_args)];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, QX_ARRAY_SIZE(allowed_args), allowed_args, args);
    size_t num_data_pins;
    // The address of the parsed slot is passed so that a lone pin can be used in place; args
    // outlives the constructor call that uses it.
    qx_obj_t* data = data_pins_of(&args[ARG_data].u_obj, &num_data_pins);
    // Items of a sequence have not had their type looked at before this loop, which requires each
    // to be a pin and free.
    for (size_t i = 0; i < num_data_pins; i++) {
        validate_obj_is_free_pin(data[i], QX_QSTR_data);
    }
    uint32_t* key_counts = key_counts_of(args[ARG_key_count].u_obj, num_data_pins);
    validate_obj_is_free_pin(args[ARG_clock].u_obj, QX_QSTR_clock);
    validate_obj_is_free_pin(args[ARG_latch].u_obj, QX_QSTR_latch);
    keypad_common_args_t common = keypad_validate_common_arg_vals(&args[ARG_interval]);
    auto* self = qx_obj_malloc_with_finaliser<self_t>(type);
    // num_data_pins is passed twice, for the pins and for the counts, because key_counts_of has
    // already forced the two lengths to agree.
    common_hal_keypad_shiftregisterkeys_construct(self, args[ARG_clock].u_obj, num_data_pins, data,
                                                  args[ARG_latch].u_obj, args[ARG_value_to_latch].u_bool,
                                                  num_data_pins, key_counts, args[ARG_value_when_pressed].u_bool,
                                                  &common);
    // The array is freed as soon as construction returns, so the scanner must hold its own copy of
    // the counts and not this pointer.
    m_free(key_counts);
    return self;
}

QX_DEFINE_CONST_FUN_OBJ_1(shiftregisterkeys_deinit_obj,
                          (deinit_method<self_t, common_hal_keypad_shiftregisterkeys_deinit>));

const qx_rom_map_elem_t shiftregisterkeys_locals_table[] = {
    KEYPAD_SCANNER_LOCALS(shiftregisterkeys_deinit_obj),
};
QX_DEFINE_CONST_DICT(shiftregisterkeys_locals_dict, shiftregisterkeys_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(keypad_shiftregisterkeys_type, QX_QSTR_ShiftRegisterKeys, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, shiftregisterkeys_make_new),
                         QX_SLOT(locals_dict, &shiftregisterkeys_locals_dict));
