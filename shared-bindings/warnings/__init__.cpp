/*
 * The warnings module: one filter for the whole interpreter (a byte in the
 * thread state) that decides whether a warning is printed, ignored or raised.
 * Only "error", "ignore" and "always" can be chosen; every other state prints.
 */
#include "shared-bindings/warnings/__init__.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/nlr.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "py/state.h"
#include "supervisor/shared/translate/translate.h"

// Carries a warning from its source to its outcome. Python code enters through warnings_warn,
// which checks the arguments, while native code can call this function directly and must then
// supply a category that can be called with a message. Both paths end in the switch on the action
// held in the thread state, which warnings_simplefilter sets, so a change of filter affects the
// next warning from either side.
void common_hal_warnings_warn(const char* message, const qx_obj_type_t* category) {
    switch (QX_STATE_THREAD(warnings_action)) {
        case WARNINGS_IGNORE:
            return;
        case WARNINGS_ERROR:
            // The category is called with the message to make the exception instance. nlr_raise
            // does not return, so control cannot run on into the printing case.
            nlr_raise(qx_call_function_1(QX_OBJ_FROM_PTR(category), qx_obj_new_str(message, strlen(message))));
        // Catches WARNINGS_ALWAYS along with any other stored value. A Warning with the message
        // "low" prints as "Warning: low".
        default:
            qx_printf(&qx_plat_print, "%q: %s\n", static_cast<qstr>(category->name), message);
    }
}

namespace {

qx_obj_t warnings_warn(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    enum { ARG_message, ARG_category };
    // Rows follow the order of the enum above. A call without a category gets Warning itself,
    // which passes the subclass test below.
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_message, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_category, QX_ARG_OBJ, {QX_ROM_PTR(&qx_type_Warning)}},
    };
    qx_arg_val_t args[2];
    qx_arg_parse_all(n_args, pos_args, kw_args, 2, allowed_args, args);
    const char* message = qx_obj_str_get_str(qx_arg_validate_type_string(args[ARG_message].u_obj, QX_QSTR_message));
    qx_obj_t category = args[ARG_category].u_obj;
    // The test that category is a type has to come first: the cast in the second half is valid
    // only for type objects, and the short circuit skips it for anything else.
    if (!qx_obj_is_type(category, &qx_type_type) ||
        !qx_obj_is_subclass_fast(static_cast<const qx_obj_type_t*>(category), &qx_type_Warning)) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("%q must be a subclass of %q"), QX_QSTR_category, QX_QSTR_Warning);
    }
    common_hal_warnings_warn(message, static_cast<const qx_obj_type_t*>(category));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(warnings_warn_obj, 1, warnings_warn);

// The action is turned into an interned string, so each comparison is one of identifiers and not
// of characters.
qx_obj_t warnings_simplefilter(qx_obj_t action_in) {
    qstr action = qx_obj_str_get_qstr(qx_arg_validate_type_string(action_in, QX_QSTR_action));
    if (action == QX_QSTR_error) {
        QX_STATE_THREAD(warnings_action) = WARNINGS_ERROR;
    } else if (action == QX_QSTR_ignore) {
        QX_STATE_THREAD(warnings_action) = WARNINGS_IGNORE;
    } else if (action == QX_QSTR_always) {
        QX_STATE_THREAD(warnings_action) = WARNINGS_ALWAYS;
    } else {
        // An unknown action raises before anything is stored, so the previous filter stays in
        // force.
        nlr_raise(qx_obj_new_exception(&qx_type_ValueError));
    }
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(warnings_simplefilter_obj, warnings_simplefilter);

const qx_rom_map_elem_t warnings_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_warnings)},
    {QX_ROM_QSTR(QX_QSTR_simplefilter), QX_ROM_PTR(&warnings_simplefilter_obj)},
    {QX_ROM_QSTR(QX_QSTR_warn), QX_ROM_PTR(&warnings_warn_obj)},
};
QX_DEFINE_CONST_DICT(warnings_globals, warnings_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(qx_module_warnings, warnings_globals);
