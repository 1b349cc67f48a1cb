// keypad.KeyMatrix's Python face.
#include "shared-bindings/keypad/KeyMatrix.h"

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objtype.h"
#include "shared-bindings/checked_self.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/util.h"

namespace {

using self_t = keypad_keymatrix_obj_t;

// Builds a KeyMatrix from Python arguments and lists its attributes. The constructor checks the
// common options, then the pins, then the number of keys, and only afterwards allocates the object
// and passes it to the common_hal constructor. The number conversions and deinit are shared
// templates filled in with this class's own functions, while the other attributes come from the
// macro used by the scanner classes.
qx_obj_t keymatrix_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_row_pins, ARG_column_pins, ARG_columns_to_anodes, ARG_interval };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_row_pins, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_column_pins, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_columns_to_anodes, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(true)},
        KEYPAD_COMMON_ARG_ROWS,
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed_args)];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, QX_ARRAY_SIZE(allowed_args), allowed_args, args);
    // The helper reads three consecutive slots starting here, so ARG_interval must stay the index
    // at which the common rows begin.
    keypad_common_args_t common = keypad_validate_common_arg_vals(&args[ARG_interval]);
    keypad_matrix_pins_t pins =
        keypad_validate_matrix_pins(args[ARG_row_pins].u_obj, args[ARG_column_pins].u_obj, QX_QSTR_row_pins);
    // The product is formed in 64 bits, because on a 32-bit machine a size_t product could wrap
    // and slip under the limit. Four rows and three columns give 12 keys.
    keypad_validate_key_count(static_cast<uint64_t>(pins.num_rows) * pins.num_columns, QX_QSTR_column_pins);
    // Allocated after the checks, so a rejected argument leaves no unbuilt object for the
    // finaliser to visit.
    auto* self = qx_obj_malloc_with_finaliser<self_t>(type);
    common_hal_keypad_keymatrix_construct(self, pins.num_rows, pins.rows, pins.num_columns, pins.columns,
                                          args[ARG_columns_to_anodes].u_bool, &common);
    return self;
}

// The parentheses around the template keep the commas in its argument list from being taken as
// separators between macro arguments.
QX_DEFINE_CONST_FUN_OBJ_2(keymatrix_key_number_to_row_column_obj,
                          (keypad_matrix_key_number_to_row_column<self_t, common_hal_keypad_keymatrix_get_row_count,
                                                                  common_hal_keypad_keymatrix_get_column_count>));
// The reverse conversion takes self, a row and a column, hence the three-argument form.
QX_DEFINE_CONST_FUN_OBJ_3(keymatrix_row_column_to_key_number_obj,
                          (keypad_matrix_row_column_to_key_number<self_t, common_hal_keypad_keymatrix_get_row_count,
                                                                  common_hal_keypad_keymatrix_get_column_count>));

QX_DEFINE_CONST_FUN_OBJ_1(keymatrix_deinit_obj, (deinit_method<self_t, common_hal_keypad_keymatrix_deinit>));

const qx_rom_map_elem_t keymatrix_locals_table[] = {
    KEYPAD_SCANNER_LOCALS(keymatrix_deinit_obj),
    {QX_ROM_QSTR(QX_QSTR_key_number_to_row_column), QX_ROM_PTR(&keymatrix_key_number_to_row_column_obj)},
    {QX_ROM_QSTR(QX_QSTR_row_column_to_key_number), QX_ROM_PTR(&keymatrix_row_column_to_key_number_obj)},
};
QX_DEFINE_CONST_DICT(keymatrix_locals_dict, keymatrix_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(keypad_keymatrix_type, QX_QSTR_KeyMatrix, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, keymatrix_make_new), QX_SLOT(locals_dict, &keymatrix_locals_dict));
