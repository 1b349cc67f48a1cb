/*
 * bool: the two immediate words False (0x1e) and True (0x3e). Arithmetic and
 * comparisons work on the small ints 0 and 1, so True + 1 is 2; the type
 * accepts other types in equality so that True == 1.0 holds. bool has no len.
 */
#include "py/argcheck.h"
#include "py/obj.h"
#include "py/print.h"
#include "py/runtime.h"

static qx_obj_t as_small_int(qx_obj_t b) {
    return QX_OBJ_NEW_SMALL_INT(b == qx_const_true ? 1 : 0);
}

static void bool_print(const qx_print_t* print, qx_obj_t self, qx_print_kind_t kind) {
    bool value = self == qx_const_true;
    if (kind == PRINT_JSON) {
        qx_print_str(print, value ? "true" : "false");
    } else {
        qx_print_str(print, value ? "True" : "False");
    }
}

static qx_obj_t bool_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_arg_check_num_sig(n_args, n_kw, qx_fun_sig(0, 1, false));
    return qx_obj_new_bool(n_args == 1 && qx_obj_is_true(args[0]));
}

static qx_obj_t bool_unary_op(qx_unary_op_t op, qx_obj_t self) {
    if (op == QX_UNARY_OP_LEN) {
        return QX_OBJ_NULL;
    }
    return qx_unary_op(op, as_small_int(self));
}

static qx_obj_t bool_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    return qx_binary_op(op, as_small_int(lhs), rhs);
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_bool, QX_QSTR_bool, QX_TYPE_FLAG_PRINT_JSON | QX_TYPE_FLAG_EQ_CHECKS_OTHER_TYPE,
                         QX_SLOT(make_new, bool_make_new), QX_SLOT(print, bool_print),
                         QX_SLOT(unary_op, bool_unary_op), QX_SLOT(binary_op, bool_binary_op));
