// keypad.Keys's Python face.
#include "shared-bindings/keypad/Keys.h"

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objtype.h"
#include "shared-bindings/checked_self.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/util.h"

namespace {

using self_t = keypad_keys_obj_t;

// Turns Python arguments into a scanner with one key per pin. The sequence is checked for
// duplicates, then for its length, then pin by pin for being free, and only after that is the
// object allocated and built. Its Python attributes come from the macro shared by the scanner
// classes, which is given this class's own deinit.
qx_obj_t keys_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_pins, ARG_value_when_pressed, ARG_pull, ARG_interval };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_pins, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_value_when_pressed, QX_ARG_REQUIRED | QX_ARG_KW_ONLY | QX_ARG_BOOL, {}},
        {QX_QSTR_pull, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(true)},
        KEYPAD_COMMON_ARG_ROWS,
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed_args)];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, QX_ARRAY_SIZE(allowed_args), allowed_args, args);
    validate_no_duplicate_pins(args[ARG_pins].u_obj, QX_QSTR_pins);
    keypad_common_args_t common = keypad_validate_common_arg_vals(&args[ARG_interval]);
    size_t num_pins;
    qx_obj_t* pins = keypad_items(args[ARG_pins].u_obj, &num_pins);
    // Each pin is one key, so the number of pins is checked directly as the key count.
    keypad_validate_key_count(num_pins, QX_QSTR_pins);
    keypad_validate_free_pins(num_pins, pins);
    auto* self = qx_obj_malloc_with_finaliser<self_t>(type);
    // common is a local passed by address, so the constructor has to copy what it wants to keep.
    // The finaliser requested above covers a scanner dropped without deinit.
    common_hal_keypad_keys_construct(self, num_pins, pins, args[ARG_value_when_pressed].u_bool, args[ARG_pull].u_bool,
                                     &common);
    return self;
}

QX_DEFINE_CONST_FUN_OBJ_1(keys_deinit_obj, (deinit_method<self_t, common_hal_keypad_keys_deinit>));

const qx_rom_map_elem_t keys_locals_table[] = {
    KEYPAD_SCANNER_LOCALS(keys_deinit_obj),
};
QX_DEFINE_CONST_DICT(keys_locals_dict, keys_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(keypad_keys_type, QX_QSTR_Keys, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, keys_make_new), QX_SLOT(locals_dict, &keys_locals_dict));
