/*
 * The polymorphic iterator: one type whose iternext calls the function stored
 * in the object, so every built-in container can build its iterator in the
 * four-word buffer its caller lends and allocate nothing per loop. A
 * container's getiter fills {type, iternext, container, position}.
 */
#pragma once

#include <cstddef>

#include "py/obj.h"

struct qx_obj_polymorph_iter_t {
    qx_obj_base_t base;
    qx_fun_1_t iternext;
    qx_obj_t obj;
    size_t cur;
};
static_assert(sizeof(qx_obj_polymorph_iter_t) <= sizeof(qx_obj_iter_buf_t), "fits the lent buffer");

// The variant for iterators that hold resources: `__del__` calls finaliser.
struct qx_obj_polymorph_with_finaliser_iter_t {
    qx_obj_base_t base;
    qx_fun_1_t iternext;
    qx_fun_1_t finaliser;
};

extern const qx_obj_type_t qx_type_polymorph_iter_with_finaliser;

// Fills buf (never null: the runtime lends one or allocates it) and returns it as the iterator.
inline qx_obj_t qx_obj_polymorph_iter_init(qx_obj_iter_buf_t* buf, qx_fun_1_t iternext, qx_obj_t obj, size_t cur) {
    auto* o = reinterpret_cast<qx_obj_polymorph_iter_t*>(buf);
    o->base.type = &qx_type_polymorph_iter;
    o->iternext = iternext;
    o->obj = obj;
    o->cur = cur;
    return QX_OBJ_FROM_PTR(o);
}
