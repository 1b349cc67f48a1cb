/*
 * Closures (see objclosure.h). A call passes cells, positional arguments and
 * keyword pairs on as one array: up to five words it lives on the machine
 * stack, beyond that in a heap block freed after the call (a raise leaves it
 * to the collector).
 */
#include "py/objclosure.h"

#include <cstring>

#include "py/misc.h"
#include "py/objfun.h"
#include "py/runtime_call.h"

constexpr size_t CLOSURE_STACK_WORDS = 5;

// The arrays are a few words long: copied in line, not through memset's
// sibling memcpy, which the compiler would otherwise make of the loops.
QX_NO_LOOP_LIBCALLS static qx_obj_t closure_call(qx_obj_t self_in, size_t n_args, size_t n_kw,
                                                 const qx_obj_t* args) {
    auto* self = static_cast<const qx_obj_closure_t*>(self_in);
    size_t n_call_words = n_args + 2 * n_kw;
    size_t n_total = self->n_closed + n_call_words;
    qx_obj_t on_stack[CLOSURE_STACK_WORDS];
    qx_obj_t* all = n_total <= CLOSURE_STACK_WORDS ? on_stack : m_new<qx_obj_t>(n_total);
    for (size_t i = 0; i < self->n_closed; ++i) {
        all[i] = self->closed[i];
    }
    // A call without arguments may pass no array at all: then n_call_words is 0.
    for (size_t i = 0; i < n_call_words; ++i) {
        all[self->n_closed + i] = args[i];
    }
    qx_obj_t result = qx_call_function_n_kw_inline(self->fun, self->n_closed + n_args, n_kw, all);
    if (all != on_stack) {
        m_free(all);
    }
    return result;
}

void qx_obj_closure_attr(qx_obj_t self_in, qstr attr, qx_obj_t* dest) {
    if (dest[0] != QX_OBJ_NULL) {
        return;
    }
    qx_obj_fun_bc_attr(static_cast<const qx_obj_closure_t*>(self_in)->fun, attr, dest);
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_closure, QX_QSTR_closure, QX_TYPE_FLAG_BINDS_SELF, QX_SLOT(call, closure_call),
                         QX_SLOT(attr, qx_obj_closure_attr));

qx_obj_t qx_obj_new_closure(qx_obj_t fun, size_t n_closed, const qx_obj_t* closed) {
    auto* o = static_cast<qx_obj_closure_t*>(
        qx_obj_malloc_helper(sizeof(qx_obj_closure_t) + n_closed * sizeof(qx_obj_t), &qx_type_closure));
    o->fun = fun;
    o->n_closed = n_closed;
    memcpy(o->closed, closed, n_closed * sizeof(qx_obj_t));
    return o;
}
