// The de-initialisation check of the hardware classes: a method's self once
// it is known to be live, and an `__enter__` that refuses a de-initialised
// object. T is the object's record, deinited its port layer's test.
#pragma once

#include "py/argcheck.h"
#include "py/obj.h"

template <class T, bool (*deinited)(const T*)>
T* checked_self(qx_obj_t self_in) {
    auto* self = static_cast<T*>(QX_OBJ_TO_PTR(self_in));
    if (deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

template <class T, bool (*deinited)(const T*)>
qx_obj_t checked_enter(qx_obj_t self_in) {
    checked_self<T, deinited>(self_in);
    return self_in;
}

// `deinit` (and `__del__`): no check, a second call does nothing.
template <class T, void (*deinit)(T*)>
qx_obj_t deinit_method(qx_obj_t self_in) {
    deinit(static_cast<T*>(QX_OBJ_TO_PTR(self_in)));
    return qx_const_none;
}
