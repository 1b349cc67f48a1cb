// Stand-ins for the object-model pieces the container types call: index
// normalisation, the native-base cast (no classes here), the forwarding
// methods of mapping locals, floats (none in these programs), the standard
// output printer and the interrupt query.
#include "py/objfun.h"
#include "py/print.h"
#include "py/vm_deps.h"
#include "tests/unit/vm/runtime_stub.h"

// Supplies definitions that the container, argument and printing code links against. Index
// normalisation and length give real answers for the types used here, the forwarding methods raise
// NotImplementedError, and the float and interrupt functions mostly return fixed answers. Errors
// leave through stub_raise, which doesn't return.
qx_obj_t qx_obj_cast_to_native_base(qx_obj_t self_in, const qx_obj_type_t*) {
    return self_in;
}
bool qx_obj_is_subclass_fast(const qx_obj_type_t* object, const qx_obj_type_t* classinfo) {
    return object == classinfo;
}

size_t qx_get_index(const qx_obj_type_t*, size_t len, qx_obj_t index, bool is_slice) {
    if (!qx_obj_is_small_int(index)) {
        stub_raise(&qx_type_TypeError, "indices must be integers");
    }
    qx_int_t i = QX_OBJ_SMALL_INT_VALUE(index);
    if (i < 0) {
        // With len 3, index -1 becomes 2, while -4 becomes -1 and is rejected below.
        i += static_cast<qx_int_t>(len);
    }
    // An index equal to len is already out of range, so an empty container rejects every plain
    // index.
    if (!is_slice && (i < 0 || static_cast<size_t>(i) >= len)) {
        stub_raise(&qx_type_IndexError, "index out of range");
    }
    return static_cast<size_t>(i);
}

qx_obj_t qx_obj_len_maybe(qx_obj_t o) {
    size_t n;
    qx_obj_t* items;
    // Raises TypeError for anything but a tuple or list, instead of answering null.
    qx_obj_get_array(o, &n, &items);
    return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(n));
}

static qx_obj_t unsupported2(qx_obj_t, qx_obj_t) {
    stub_raise(&qx_type_NotImplementedError, "forwarding method");
}
static qx_obj_t unsupported3(qx_obj_t, qx_obj_t, qx_obj_t) {
    stub_raise(&qx_type_NotImplementedError, "forwarding method");
}
// Namespace-scope const objects have internal linkage in C++ unless declared extern first; without
// this line other files couldn't link to the definitions below.
extern const qx_obj_fun_builtin_fixed_t qx_op_getitem_obj, qx_op_setitem_obj, qx_op_delitem_obj,
    qx_op_contains_obj;
QX_DEFINE_CONST_FUN_OBJ_2(qx_op_getitem_obj, unsupported2);
QX_DEFINE_CONST_FUN_OBJ_3(qx_op_setitem_obj, unsupported3);
QX_DEFINE_CONST_FUN_OBJ_2(qx_op_delitem_obj, unsupported2);
QX_DEFINE_CONST_FUN_OBJ_2(qx_op_contains_obj, unsupported2);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_classmethod, QX_QSTR_classmethod, 0);
const qx_obj_singleton_t qx_const_ellipsis_obj = {{&qx_type_object}, QX_QSTR_Ellipsis};

qx_float_t qx_obj_get_float(qx_obj_t) {
    stub_raise(&qx_type_TypeError, "no floats");
}
bool qx_obj_get_float_maybe(qx_obj_t, qx_float_t*) {
    return false;
}
int qx_format_float(char*, size_t, char, int, float, char) {
    return 0;
}

static void discard_strn(void*, const char*, size_t) {}
const qx_print_t qx_sys_stdout_print = {nullptr, discard_strn};

bool qx_hal_is_interrupted() {
    return false;
}
qx_obj_t qx_call_function_1_protected(qx_obj_t, qx_obj_t) {
    return QX_OBJ_NULL;
}
