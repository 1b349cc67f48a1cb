/*
 * round. Ints round through the runtime's own operators, so big ints need no
 * separate path; floats round in single precision with ties to even.
 */
#include <cmath>

#include "py/builtin.h"
#include "py/builtins_deps.h"
#include "py/objint.h"

namespace {

qx_obj_t op(qx_binary_op_t o, qx_obj_t a, qx_obj_t b) {
    return qx_binary_op(o, a, b);
}

// x to a multiple of p (p > 0), ties to the even multiple.
qx_obj_t round_int_to_multiple(qx_obj_t x, qx_obj_t p) {
    qx_obj_t r = op(QX_BINARY_OP_MODULO, x, p);
    qx_obj_t down = op(QX_BINARY_OP_SUBTRACT, x, r);
    qx_obj_t up = op(QX_BINARY_OP_ADD, down, p);
    qx_obj_t twice = op(QX_BINARY_OP_ADD, r, r);
    if (qx_obj_is_true(op(QX_BINARY_OP_MORE, twice, p))) {
        return up;
    }
    if (qx_obj_is_true(op(QX_BINARY_OP_LESS, twice, p))) {
        return down;
    }
    qx_obj_t odd = op(QX_BINARY_OP_AND, op(QX_BINARY_OP_FLOOR_DIVIDE, down, p), QX_OBJ_NEW_SMALL_INT(1));
    return qx_obj_is_true(odd) ? up : down;
}

qx_obj_t builtin_round(size_t n_args, const qx_obj_t* args) {
    qx_obj_t x = args[0];
    bool has_n = n_args == 2 && args[1] != qx_const_none;
    qx_int_t n = has_n ? qx_obj_get_int(args[1]) : 0;
    if (qx_obj_is_int(x)) {
        if (n >= 0) {
            return x;
        }
        qx_obj_t p = op(QX_BINARY_OP_POWER, QX_OBJ_NEW_SMALL_INT(10), QX_OBJ_NEW_SMALL_INT(-n));
        return round_int_to_multiple(x, p);
    }
    qx_float_t f = qx_obj_get_float(x);
    if (!has_n) {
        return qx_obj_new_int_from_float(nearbyintf(f));
    }
    qx_float_t mult = powf(10.0f, static_cast<qx_float_t>(n));
    return qx_obj_new_float(nearbyintf(f * mult) / mult);
}

}  // namespace

QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qx_builtin_round_obj, 1, 2, builtin_round);
