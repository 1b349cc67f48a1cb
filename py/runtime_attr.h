/*
 * Attribute access on any object through its type record: method look-up into
 * a destination pair, so that a direct call needs no bound-method object,
 * loads, stores and deletes, and the conversion of a class member into what a
 * look-up answers (bound pair, static or class method, property value).
 *
 * dest[0] is the member found (null: none), dest[1] the self to pass (null:
 * nothing to bind). For stores dest[0] is the sentinel and dest[1] the value
 * (null: delete); a store succeeded when dest[0] became null.
 */
#pragma once

#include "py/obj.h"

void qx_load_method_maybe(qx_obj_t obj, qstr attr, qx_obj_t* dest);
void qx_load_method(qx_obj_t obj, qstr attr, qx_obj_t* dest);
void qx_load_method_protected(qx_obj_t obj, qstr attr, qx_obj_t* dest, bool catch_all);
qx_obj_t qx_load_attr(qx_obj_t obj, qstr attr);
void qx_store_attr(qx_obj_t obj, qstr attr, qx_obj_t value);
void qx_convert_member_lookup(qx_obj_t self, const qx_obj_type_t* type, qx_obj_t member, qx_obj_t* dest);

// The unbound native method fetched from its class: checks the type of self.
extern const qx_obj_type_t qx_type_checked_fun;
