// Stand-ins for the object layer and the REPL helpers that are not in this
// tree yet. Name look-up is missing too, so a compiled module cannot run its
// bytecode: making its function gives one that runs the test's program
// instead (the sources the tests send say what those programs do).
// Everything the tests never reach stops loudly.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console_fixture.h"
#include "py/callsdeps.h"
#include "py/emitglue.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "shared/readline/repl_deps.h"

namespace {

[[noreturn]] void unused(const char* name) {
    fprintf(stderr, "stand-in reached: %s\n", name);
    abort();
}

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

bool qx_obj_is_true(qx_obj_t arg) {
    if (qx_obj_is_small_int(arg)) {
        return QX_OBJ_SMALL_INT_VALUE(arg) != 0;
    }
    return arg != qx_const_none && arg != qx_const_false;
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

const char* qx_common_errno_to_str(qx_obj_t, char*, size_t) {
    return nullptr;
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_NoneType, QX_QSTR_NoneType, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_bool, QX_QSTR_bool, 0);
// The function objects' own file would bring the whole VM, whose name
// look-up is not here yet.
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_1, QX_QSTR_function, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_2, QX_QSTR_function, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_3, QX_QSTR_function, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_var, QX_QSTR_function, 0);
constinit const qx_obj_singleton_t qx_const_ellipsis_obj = {{&qx_type_NoneType}, QX_QSTR_Ellipsis};
constinit const qx_obj_singleton_t qx_const_notimplemented_obj = {{&qx_type_NoneType}, QX_QSTR_NotImplementedError};
extern const qx_obj_fun_builtin_var_t qx_builtin_next_obj;
constinit const qx_obj_fun_builtin_var_t qx_builtin_next_obj = {};
constinit const qx_obj_fun_builtin_fixed_t qx_op_getitem_obj = {};
constinit const qx_obj_fun_builtin_fixed_t qx_op_setitem_obj = {};
constinit const qx_obj_fun_builtin_fixed_t qx_op_delitem_obj = {};

bool qx_get_buffer(qx_obj_t, qx_buffer_info_t*, qx_uint_t) { unused(__func__); }
void qx_get_buffer_raise(qx_obj_t, qx_buffer_info_t*, qx_uint_t) { unused(__func__); }
size_t qx_get_index(const qx_obj_type_t*, size_t, qx_obj_t, bool) { unused(__func__); }
bool qx_obj_equal(qx_obj_t, qx_obj_t) { unused(__func__); }
qx_obj_t qx_obj_equal_not_equal(qx_binary_op_t, qx_obj_t, qx_obj_t) { unused(__func__); }
void qx_obj_get_array(qx_obj_t, size_t*, qx_obj_t**) { unused(__func__); }
void qx_obj_get_complex(qx_obj_t, qx_float_t*, qx_float_t*) { unused(__func__); }
bool qx_obj_get_complex_maybe(qx_obj_t, qx_float_t*, qx_float_t*) { unused(__func__); }
qx_float_t qx_obj_get_float(qx_obj_t) { unused(__func__); }
bool qx_obj_get_float_maybe(qx_obj_t, qx_float_t*) { unused(__func__); }
bool qx_obj_is_callable(qx_obj_t) { unused(__func__); }
qx_obj_t qx_obj_len(qx_obj_t) { unused(__func__); }
qx_obj_t qx_obj_len_maybe(qx_obj_t) { unused(__func__); }
qx_obj_t qx_obj_subscr(qx_obj_t, qx_obj_t, qx_obj_t) { unused(__func__); }

// The module registry and the builtins module: the real ones bring every
// built-in module and function object, whose layers these tests do not have.
namespace {
consteval qx_map_t empty_fixed_map() {
    qx_map_t m{};
    m.all_keys_are_qstrs = 1;
    m.is_fixed = 1;
    m.is_ordered = 1;
    return m;
}
constinit const qx_obj_dict_t empty_builtins_globals = {{&qx_type_dict}, empty_fixed_map()};
}  // namespace
constinit const qx_map_t qx_builtin_module_map = empty_fixed_map();
constinit const qx_map_t qx_builtin_extensible_module_map = empty_fixed_map();
constinit const qx_obj_module_t qx_module_builtins = {{&qx_type_module},
                                                      const_cast<qx_obj_dict_t*>(&empty_builtins_globals)};
// sys comes in with the module type; its attribute tuple type is not in this tree yet.
QX_DEFINE_CONST_OBJ_TYPE(qx_type_attrtuple, QX_QSTR_tuple, 0);
