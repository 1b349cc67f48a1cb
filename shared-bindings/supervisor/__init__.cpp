/*
 * The supervisor module: argument checks and the module table. Each entry
 * is a thin binding over the supervisor piece that owns the behaviour.
 */
#include "shared-bindings/supervisor/__init__.h"

#include "main.h"
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Connects Python functions to the parts of the supervisor that handle reloads, settings, ticks
// and the terminal. Calls arrive through the constant globals table at the end, have their
// arguments checked and converted to C values, and are forwarded. The runtime and status_bar
// entries are constant objects with no fields but a type, so their attributes are served by those
// types. No state is held here between calls.
qx_obj_t supervisor_reload() {
    reload_initiate(RUN_REASON_SUPERVISOR_RELOAD);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_0(supervisor_reload_obj, supervisor_reload);

// A str or None; None gives the empty text.
const char* str_or_none(qx_obj_t value, qstr arg_name, size_t* len) {
    *len = 0;
    // None returns a null pointer with length 0, which lets the caller tell it apart from an empty
    // string: that has length 0 too, but a non-null pointer.
    if (value == qx_const_none) {
        return nullptr;
    }
    if (!qx_obj_is_str(value)) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("%q must be of type %q or %q, not %q"), arg_name, QX_QSTR_str,
                                QX_QSTR_None, qx_obj_get_type(value)->name);
    }
    // The pointer leads into the string object's own data, and the length travels with it, so
    // callers need not rely on a terminator.
    return qx_obj_str_get_data(value, len);
}

qx_obj_t supervisor_set_next_code_file(size_t n_args, const qx_obj_t* pos, qx_map_t* kw_args) {
    // ARG_first_option marks where the flags begin. The table rows from there on must all be
    // booleans, since the loop below reads u_bool from each of them.
    enum { ARG_filename, ARG_working_directory, ARG_first_option };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_filename, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_working_directory, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_reload_on_success, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(false)},
        {QX_QSTR_reload_on_error, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(false)},
        {QX_QSTR_sticky_on_success, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(false)},
        {QX_QSTR_sticky_on_error, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(false)},
        {QX_QSTR_sticky_on_reload, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(false)},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all(n_args, pos, kw_args, QX_ARRAY_SIZE(allowed), allowed, args);
    size_t name_len = 0;
    size_t dir_len = 0;
    const char* name = str_or_none(args[ARG_filename].u_obj, QX_QSTR_filename, &name_len);
    const char* dir = str_or_none(args[ARG_working_directory].u_obj, QX_QSTR_working_directory, &dir_len);
    // The options' bits follow their order in the table: reload on success 0x01 ... sticky on reload 0x10.
    uint8_t options = 0;
    // Rows 2 to 6 become bits 0 to 4. With reload_on_error (row 3) and sticky_on_reload (row 6)
    // set, the result is 0x02 | 0x10 = 0x12. Reordering or inserting rows would change the bits
    // the implementation receives.
    for (size_t i = ARG_first_option; i < QX_ARRAY_SIZE(allowed); i++) {
        if (args[i].u_bool) {
            options |= static_cast<uint8_t>(1u << (i - ARG_first_option));
        }
    }
    // A None filename is passed as a non-null empty string, while a None directory stays null, so
    // the implementation must accept null for the directory.
    common_hal_supervisor_set_next_code_file(name == nullptr ? "" : name, name_len, dir, dir_len, options);
    return qx_const_none;
}
// The 1 asks for at least one positional argument, so the filename cannot be given by keyword
// alone.
QX_DEFINE_CONST_FUN_OBJ_KW(supervisor_set_next_code_file_obj, 1, supervisor_set_next_code_file);

qx_obj_t supervisor_ticks_ms() {
    return qx_obj_new_int_from_uint(common_hal_supervisor_ticks_ms());
}
QX_DEFINE_CONST_FUN_OBJ_0(supervisor_ticks_ms_obj, supervisor_ticks_ms);

qx_obj_t supervisor_get_previous_traceback() {
    return common_hal_supervisor_get_previous_traceback();
}
QX_DEFINE_CONST_FUN_OBJ_0(supervisor_get_previous_traceback_obj, supervisor_get_previous_traceback);

qx_obj_t supervisor_get_setting(size_t n_args, const qx_obj_t* args) {
    // A key that is not a string raises TypeError before the settings are consulted.
    const char* key = qx_obj_str_get_str(qx_arg_validate_type_string(args[0], QX_QSTR_key));
    qx_obj_t value = QX_OBJ_NULL;
    switch (settings_get_obj(key, &value)) {
        case SETTINGS_OK:
            return value;
        case SETTINGS_ERR_OPEN:
        case SETTINGS_ERR_NOT_FOUND:
            // A settings file that cannot be opened and a key that is absent are treated alike:
            // the caller's default if one was given, otherwise None.
            return n_args > 1 ? args[1] : qx_const_none;
        // Any other status means a setting was found but could not be used, so it raises instead
        // of hiding the problem behind the default.
        default:
            qx_raise_ValueError_varg(QX_ERROR_TEXT("Invalid %q"), QX_QSTR_value);
    }
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(supervisor_get_setting_obj, 1, 2, supervisor_get_setting);

// The sizes are taken as 16-bit values.
qx_obj_t supervisor_reset_terminal(qx_obj_t x_pixels, qx_obj_t y_pixels) {
    auto width = static_cast<uint16_t>(qx_obj_get_int(x_pixels));
    auto height = static_cast<uint16_t>(qx_obj_get_int(y_pixels));
    // The sizes are converted before the running terminal is stopped, so an argument that is not
    // an integer raises and leaves the terminal as it was.
    supervisor_stop_terminal();
    supervisor_start_terminal(width, height);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(supervisor_reset_terminal_obj, supervisor_reset_terminal);

qx_obj_t supervisor_set_usb_identification(size_t, const qx_obj_t*, qx_map_t*) {
    qx_raise_msg(&qx_type_NotImplementedError, nullptr);
}
QX_DEFINE_CONST_FUN_OBJ_KW(supervisor_set_usb_identification_obj, 0, supervisor_set_usb_identification);

// Holds just the base with its type pointer, which is enough for an object whose attributes are
// all answered by its type. Being constant, the two instances below need no heap and last across
// program runs.
struct const_obj_t {
    qx_obj_base_t base;
};
constinit const const_obj_t runtime_obj = {{&supervisor_runtime_type}};
constinit const const_obj_t status_bar_obj = {{&supervisor_status_bar_type}};

// runtime and status_bar are instances, while RunReason is the type itself, so its members are
// read straight from it.
constexpr qx_rom_map_elem_t supervisor_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_supervisor)},
    {QX_ROM_QSTR(QX_QSTR_runtime), QX_ROM_PTR(&runtime_obj)},
    {QX_ROM_QSTR(QX_QSTR_reload), QX_ROM_PTR(&supervisor_reload_obj)},
    {QX_ROM_QSTR(QX_QSTR_RunReason), QX_ROM_PTR(&supervisor_run_reason_type)},
    {QX_ROM_QSTR(QX_QSTR_SafeModeReason), QX_ROM_NONE},
    {QX_ROM_QSTR(QX_QSTR_set_next_code_file), QX_ROM_PTR(&supervisor_set_next_code_file_obj)},
    {QX_ROM_QSTR(QX_QSTR_ticks_ms), QX_ROM_PTR(&supervisor_ticks_ms_obj)},
    {QX_ROM_QSTR(QX_QSTR_get_previous_traceback), QX_ROM_PTR(&supervisor_get_previous_traceback_obj)},
    {QX_ROM_QSTR(QX_QSTR_get_setting), QX_ROM_PTR(&supervisor_get_setting_obj)},
    {QX_ROM_QSTR(QX_QSTR_reset_terminal), QX_ROM_PTR(&supervisor_reset_terminal_obj)},
    {QX_ROM_QSTR(QX_QSTR_set_usb_identification), QX_ROM_PTR(&supervisor_set_usb_identification_obj)},
    {QX_ROM_QSTR(QX_QSTR_status_bar), QX_ROM_PTR(&status_bar_obj)},
};
QX_DEFINE_CONST_DICT(supervisor_globals, supervisor_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(supervisor_module, supervisor_globals);
