// A test double for compiled code: making a module's function gives one that
// runs the test's program instead (the sources the tests send say what those
// programs do); everything else is the real runtime.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console_fixture.h"
#include "py/callsdeps.h"
#include "py/emitglue.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/repl.h"

namespace {

qx_obj_t program_call(qx_obj_t, size_t, size_t, const qx_obj_t*) {
    if (tn_test_program) {
        tn_test_program();
    }
    return qx_const_none;
}

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(tn_test_program_type, QX_QSTR_function, 0, QX_SLOT(call, program_call));
static const qx_obj_base_t program_obj = {&tn_test_program_type};

qx_obj_t qx_make_function_from_proto_fun(const qx_raw_code_t*, const qx_module_context_t*, const qx_obj_t*) {
    return QX_OBJ_FROM_PTR(&program_obj);
}

// The continuation rule for the shapes the tests type: a compound statement
// runs once it ends with an empty line.
bool qx_repl_continue_with_input(const char* input) {
    size_t n = strlen(input);
    bool compound = strncmp(input, "if ", 3) == 0 || strncmp(input, "for ", 4) == 0;
    return compound && n > 0 && input[n - 1] != '\n';
}

size_t qx_repl_autocomplete(const char*, size_t, const qx_print_t*, const char** completion) {
    *completion = "port ";
    return tn_test_completion;
}

void qx_obj_print_helper(const qx_print_t* print, qx_obj_t o, qx_print_kind_t kind) {
    const qx_obj_type_t* t = qx_obj_get_type(o);
    if (QX_OBJ_TYPE_HAS_SLOT(t, print)) {
        QX_OBJ_TYPE_GET_SLOT(t, print)(print, o, kind);
    } else if (qx_obj_is_small_int(o)) {
        qx_printf(print, "%d", static_cast<int>(QX_OBJ_SMALL_INT_VALUE(o)));
    } else {
        qx_printf(print, "<%s>", qstr_str(t->name));
    }
}

// The constants and small ints are answered inline before this.
bool qx_obj_is_true_by_type(qx_obj_t) {
    return true;
}

qx_int_t qx_obj_get_int(qx_const_obj_t arg) {
    return QX_OBJ_SMALL_INT_VALUE(const_cast<void*>(arg));
}
qx_int_t qx_obj_get_int_truncated(qx_const_obj_t arg) {
    return qx_obj_get_int(arg);
}
bool qx_obj_get_int_maybe(qx_const_obj_t arg, qx_int_t* value) {
    if (!qx_obj_is_small_int(const_cast<void*>(arg))) {
        return false;
    }
    *value = qx_obj_get_int(arg);
    return true;
}

bool qx_obj_is_exception_instance(qx_const_obj_t o);
bool qx_obj_is_exception_type(qx_const_obj_t o);
bool qx_obj_is_native_exception_instance(qx_const_obj_t o);
bool qx_obj_is_exception_instance(qx_obj_t o) {
    return qx_obj_is_exception_instance(static_cast<qx_const_obj_t>(o));
}
bool qx_obj_is_exception_type(qx_obj_t o) {
    return qx_obj_is_exception_type(static_cast<qx_const_obj_t>(o));
}
bool qx_obj_is_native_exception_instance(qx_obj_t o) {
    return qx_obj_is_native_exception_instance(static_cast<qx_const_obj_t>(o));
}

