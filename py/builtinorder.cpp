/*
 * max, min and sorted. max and min keep the first of equal extremes: an item
 * replaces the best so far only when strictly greater (less).
 */
#include "py/builtin.h"
#include "py/builtins_deps.h"
#include "py/objlist.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Orders items through the runtime's own comparison operators, after passing them through a key
// function unless that is absent or None. max and min share one scan and differ in the operator
// handed to it; the winning item is returned, not its key. sorted fills a new list from its
// argument and passes the keyword arguments on to the list sort, so a list given to it is not
// reordered.
qx_obj_t keyed(qx_obj_t key_fn, qx_obj_t item) {
    return key_fn == QX_OBJ_NULL || key_fn == qx_const_none ? item : qx_call_function_1(key_fn, item);
}

// One positional argument is iterated; several are compared directly.
qx_obj_t extreme(size_t n_args, const qx_obj_t* args, qx_map_t* kw, qx_binary_op_t better) {
    qx_obj_t key_fn = qx_builtin_kw_arg(kw, QX_QSTR_key, QX_OBJ_NULL);
    qx_obj_t best = QX_OBJ_NULL;
    qx_obj_t best_key = QX_OBJ_NULL;
    auto consider = [&](qx_obj_t item) {
        qx_obj_t k = keyed(key_fn, item);
        // The first item is taken without a comparison, and the key of the best item is kept so
        // that it is not computed again. For 3, 5, 5 with MORE, the first 5 replaces 3 and the
        // second does not.
        if (best == QX_OBJ_NULL || qx_obj_is_true(qx_binary_op(better, k, best_key))) {
            best = item;
            best_key = k;
        }
    };
    if (n_args > 1) {
        for (size_t i = 0; i < n_args; ++i) {
            consider(args[i]);
        }
        return best;
    }
    qx_obj_iter_buf_t buf;
    qx_obj_t it = qx_getiter(args[0], &buf);
    for (qx_obj_t item; (item = qx_iternext(it)) != QX_OBJ_NULL;) {
        consider(item);
    }
    if (best != QX_OBJ_NULL) {
        return best;
    }
    // default matters just for an empty iterable; with several positional arguments this point is
    // not reached.
    qx_obj_t dflt = qx_builtin_kw_arg(kw, QX_QSTR_default, QX_OBJ_NULL);
    if (dflt == QX_OBJ_NULL) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("arg is an empty sequence"));
    }
    return dflt;
}

qx_obj_t builtin_max(size_t n_args, const qx_obj_t* args, qx_map_t* kw) {
    return extreme(n_args, args, kw, QX_BINARY_OP_MORE);
}

qx_obj_t builtin_min(size_t n_args, const qx_obj_t* args, qx_map_t* kw) {
    return extreme(n_args, args, kw, QX_BINARY_OP_LESS);
}

qx_obj_t builtin_sorted(size_t n_args, const qx_obj_t* args, qx_map_t* kw) {
    if (n_args > 1) {
        qx_raise_TypeError(QX_ERROR_TEXT("must use keyword argument for key function"));
    }
    qx_obj_t list = qx_obj_new_list(0, nullptr);
    list_extend_from_iter(list, args[0]);
    qx_obj_list_sort(1, &list, kw);
    return list;
}

}  // namespace

QX_DEFINE_CONST_FUN_OBJ_KW(qx_builtin_max_obj, 1, builtin_max);
QX_DEFINE_CONST_FUN_OBJ_KW(qx_builtin_min_obj, 1, builtin_min);
QX_DEFINE_CONST_FUN_OBJ_KW(qx_builtin_sorted_obj, 1, builtin_sorted);
