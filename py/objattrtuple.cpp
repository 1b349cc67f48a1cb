/*
 * Attribute tuples: constant tuples (sys.implementation, os.uname()) whose
 * items can also be read by name. The word after the items points at len
 * 32-bit qstrs naming them; the type borrows every tuple slot but printing and
 * attributes, and stores nothing.
 */
#include "py/objtuple.h"

#include "py/runtime.h"

void qx_obj_attrtuple_print_helper(const qx_print_t* print, const uint32_t* fields, const qx_obj_tuple_t* o) {
    qx_print_str(print, "(");
    for (size_t i = 0; i < o->len; ++i) {
        if (i > 0) {
            qx_print_str(print, ", ");
        }
        qx_printf(print, "%q=", static_cast<qstr>(fields[i]));
        qx_obj_print_helper(print, o->items[i], PRINT_REPR);
    }
    qx_print_str(print, ")");
}

namespace {

const uint32_t* attrtuple_fields(const qx_obj_tuple_t* o) {
    return static_cast<const uint32_t*>(static_cast<const void*>(o->items[o->len]));
}

void attrtuple_print(const qx_print_t* print, qx_obj_t o_in, qx_print_kind_t) {
    auto* o = static_cast<const qx_obj_tuple_t*>(o_in);
    qx_obj_attrtuple_print_helper(print, attrtuple_fields(o), o);
}

void attrtuple_attr(qx_obj_t self_in, qstr attr, qx_obj_t* dest) {
    qx_obj_attrtuple_load_attr(attrtuple_fields(static_cast<const qx_obj_tuple_t*>(self_in)), self_in, attr, dest);
}

}  // namespace

void qx_obj_attrtuple_load_attr(const uint32_t* fields, qx_obj_t self_in, qstr attr, qx_obj_t* dest) {
    if (dest[0] != QX_OBJ_NULL) {
        return;
    }
    auto* o = static_cast<const qx_obj_tuple_t*>(self_in);
    for (size_t i = 0; i < o->len; ++i) {
        if (fields[i] == attr) {
            dest[0] = o->items[i];
            return;
        }
    }
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_attrtuple, QX_QSTR_tuple, 0, QX_SLOT(print, attrtuple_print),
                         QX_SLOT(unary_op, qx_obj_tuple_unary_op), QX_SLOT(binary_op, qx_obj_tuple_binary_op),
                         QX_SLOT(attr, attrtuple_attr), QX_SLOT(subscr, qx_obj_tuple_subscr),
                         QX_SLOT_ITER_GETITER(qx_obj_tuple_getiter));
