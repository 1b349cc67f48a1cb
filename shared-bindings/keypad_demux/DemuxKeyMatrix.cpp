// keypad_demux.DemuxKeyMatrix's Python face, and the keypad_demux module.
#include "shared-bindings/keypad_demux/DemuxKeyMatrix.h"

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objtype.h"
#include "shared-bindings/checked_self.h"
#include "shared-bindings/util.h"

namespace {

using self_t = keypad_demux_demuxkeymatrix_obj_t;

// Builds and publishes a matrix scanner whose rows are chosen by address pins. The constructor
// parses the arguments, checks the shared settings, the pins and the key count in that order, and
// only then allocates, so a rejected call leaves no object for the finaliser to visit. The
// finished object goes through the shared scanner methods, which reach it by its common head,
// while the class adds its own deinit and the two conversions between key numbers and row and
// column pairs.
qx_obj_t demuxkeymatrix_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    // ARG_interval is the last name because the shared macro adds three rows from that index on,
    // so args[4..6] hold the interval, the event limit and the debounce threshold. A new argument
    // of this class must go before it, in both the enum and the table.
    enum { ARG_row_addr_pins, ARG_column_pins, ARG_columns_to_anodes, ARG_transpose, ARG_interval };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_row_addr_pins, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_column_pins, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_columns_to_anodes, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(true)},
        {QX_QSTR_transpose, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(false)},
        KEYPAD_COMMON_ARG_ROWS,
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed_args)];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, QX_ARRAY_SIZE(allowed_args), allowed_args, args);
    keypad_common_args_t common = keypad_validate_common_arg_vals(&args[ARG_interval]);
    keypad_matrix_pins_t pins = keypad_validate_matrix_pins(args[ARG_row_addr_pins].u_obj,
                                                            args[ARG_column_pins].u_obj, QX_QSTR_row_addr_pins);
    // 2^n rows: more address pins than the key numbers hold are refused before any shift.
    uint64_t rows = pins.num_rows < 16 ? uint64_t{1} << pins.num_rows : uint64_t{1} << 16;
    // The product is taken in 64 bits, so it can be checked before anything is narrowed. Three
    // address pins and 8 columns give 8 * 8 = 64 keys; 20 address pins count as 65536 rows.
    keypad_validate_key_count(rows * pins.num_columns, QX_QSTR_row_addr_pins);
    auto* self = qx_obj_malloc_with_finaliser<self_t>(type);
    common_hal_keypad_demux_demuxkeymatrix_construct(self, pins.num_rows, pins.rows, pins.num_columns, pins.columns,
                                                     args[ARG_columns_to_anodes].u_bool,
                                                     args[ARG_transpose].u_bool, &common);
    return self;
}

// These are constant expressions because the method templates below take the two getters as
// template arguments.
constexpr auto rows = common_hal_keypad_demux_demuxkeymatrix_get_row_count;
constexpr auto columns = common_hal_keypad_demux_demuxkeymatrix_get_column_count;

// The parentheses keep the commas of the template argument list from splitting it into several
// macro arguments.
QX_DEFINE_CONST_FUN_OBJ_2(demuxkeymatrix_key_number_to_row_column_obj,
                          (keypad_matrix_key_number_to_row_column<self_t, rows, columns>));
QX_DEFINE_CONST_FUN_OBJ_3(demuxkeymatrix_row_column_to_key_number_obj,
                          (keypad_matrix_row_column_to_key_number<self_t, rows, columns>));

// This one function object serves both deinit and __del__ in the locals table.
QX_DEFINE_CONST_FUN_OBJ_1(demuxkeymatrix_deinit_obj,
                          (deinit_method<self_t, common_hal_keypad_demux_demuxkeymatrix_deinit>));

const qx_rom_map_elem_t demuxkeymatrix_locals_table[] = {
    KEYPAD_SCANNER_LOCALS(demuxkeymatrix_deinit_obj),
    {QX_ROM_QSTR(QX_QSTR_key_number_to_row_column), QX_ROM_PTR(&demuxkeymatrix_key_number_to_row_column_obj)},
    {QX_ROM_QSTR(QX_QSTR_row_column_to_key_number), QX_ROM_PTR(&demuxkeymatrix_row_column_to_key_number_obj)},
};
QX_DEFINE_CONST_DICT(demuxkeymatrix_locals_dict, demuxkeymatrix_locals_table);

const qx_rom_map_elem_t keypad_demux_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_keypad_demux)},
    {QX_ROM_QSTR(QX_QSTR_DemuxKeyMatrix), QX_ROM_PTR(&keypad_demux_demuxkeymatrix_type)},
};
QX_DEFINE_CONST_DICT(keypad_demux_globals, keypad_demux_globals_table);

}  // namespace

// The flag accompanies the property objects in the locals, events and key_count.
QX_DEFINE_CONST_OBJ_TYPE(keypad_demux_demuxkeymatrix_type, QX_QSTR_DemuxKeyMatrix, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, demuxkeymatrix_make_new),
                         QX_SLOT(locals_dict, &demuxkeymatrix_locals_dict));

QX_DEFINE_CONST_MODULE(keypad_demux_module, keypad_demux_globals);
