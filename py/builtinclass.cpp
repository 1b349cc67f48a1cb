/*
 * __build_class__ and __import__. The class body runs with a fresh dict as
 * the current locals; the previous locals come back also when the body
 * raises, as they do around exec and imports, so an error in a class body
 * never leaves the half-built class dict as the caller's namespace.
 */
#include "py/builtin.h"
#include "py/builtins_deps.h"
#include "py/nlr.h"
#include "py/objtuple.h"
#include "py/state.h"

namespace {

qx_obj_t run_class_body(qx_obj_t body, qx_obj_dict_t* class_locals) {
    qx_obj_dict_t* old_locals = QX_STATE_THREAD(dict_locals);
    QX_STATE_THREAD(dict_locals) = class_locals;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) != 0) {
        QX_STATE_THREAD(dict_locals) = old_locals;
        nlr_jump(nlr.ret_val);
    }
    qx_obj_t ret = qx_call_function_0(body);
    nlr_pop();
    QX_STATE_THREAD(dict_locals) = old_locals;
    return ret;
}

qx_obj_t builtin___build_class__(size_t n_args, const qx_obj_t* args) {
    qx_obj_t class_locals = qx_obj_new_dict(0);
    qx_obj_t cell = run_class_body(args[0], static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(class_locals)));
    const qx_obj_t* bases = args + 2;
    size_t n_bases = n_args - 2;
    qx_obj_t meta = n_bases == 0 ? QX_OBJ_FROM_PTR(&qx_type_type) : QX_OBJ_FROM_PTR(qx_obj_get_type(bases[0]));
    qx_obj_t type_args[3] = {args[1], qx_obj_new_tuple(n_bases, bases), class_locals};
    qx_obj_t cls = qx_call_function_n_kw(meta, 3, 0, type_args);
    if (qx_obj_is_type(cell, &qx_type_cell)) {
        static_cast<qx_obj_cell_t*>(QX_OBJ_TO_PTR(cell))->obj = cls;
    }
    return cls;
}

}  // namespace

QX_DEFINE_CONST_FUN_OBJ_VAR(qx_builtin___build_class___obj, 2, builtin___build_class__);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qx_builtin___import___obj, 1, 5, qx_builtin___import___default);
