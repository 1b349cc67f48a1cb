/*
 * Classes made at run time, their instances, and the built-in types type,
 * object, super, property, staticmethod and classmethod.
 *
 * A class is a heap type record with ten to twelve slots, all generic
 * functions that look the matching special method up in the class hierarchy
 * (depth first, left to right; object is never searched as a base). An
 * instance holds its attributes in a map and, when the class derives from a
 * native type, one native object; until that exists the word holds the marker
 * qx_native_base_init_wrapper_obj, which native code must never see.
 */
#pragma once

#include <cstddef>

#include "py/map.h"
#include "py/objfun.h"

struct qx_obj_instance_t {
    qx_obj_base_t base;
    qx_map_t members;
    qx_obj_t subobj[];
};

struct qx_obj_property_t {
    qx_obj_base_t base;
    qx_obj_t proxy[3];  // getter, setter, deleter: None where absent
};

// A property record built at compile time: its accessor words as table words.
struct qx_rom_property_t {
    qx_obj_base_t base;
    qx_rom_obj_t proxy[3];
};
static_assert(sizeof(qx_rom_property_t) == sizeof(qx_obj_property_t));
static_assert(offsetof(qx_rom_property_t, proxy) == offsetof(qx_obj_property_t, proxy));
// getter and setter are table words (QX_ROM_PTR(&fun_obj) or QX_ROM_NONE).
#define QX_DEFINE_CONST_PROPERTY(name, getter, setter) \
    constinit const qx_rom_property_t name = {{&qx_type_property}, {(getter), (setter), QX_ROM_NONE}}

extern const qx_obj_type_t qx_type_super;
extern const qx_obj_type_t qx_type_property;
extern const qx_obj_type_t qx_type_staticmethod;
extern const qx_obj_type_t qx_type_classmethod;
extern const qx_obj_fun_builtin_var_t qx_native_base_init_wrapper_obj;
extern const qx_obj_fun_builtin_fixed_t qx_builtin_issubclass_obj;
extern const qx_obj_fun_builtin_fixed_t qx_builtin_isinstance_obj;

qx_obj_t qx_obj_new_instance(const qx_obj_type_t* cls, const qx_obj_type_t** native_base);
qx_obj_t qx_obj_instance_make_new(const qx_obj_type_t* cls, size_t n_args, size_t n_kw, const qx_obj_t* args);
void qx_obj_instance_attr(qx_obj_t self_in, qstr attr, qx_obj_t* dest);
qx_obj_t qx_obj_instance_call(qx_obj_t self_in, size_t n_args, size_t n_kw, const qx_obj_t* args);
bool qx_obj_instance_is_callable(qx_obj_t self_in);
qx_obj_t qx_obj_instance_getiter(qx_obj_t self_in, qx_obj_iter_buf_t* iter_buf);

qx_obj_t qx_obj_cast_to_native_base(qx_obj_t self_in, const qx_obj_type_t* native_type);
// The native part of an instance of a class derived from a native type, else o.
qx_obj_t qx_obj_native_value(qx_obj_t o);
size_t instance_count_native_bases(const qx_obj_type_t* type, const qx_obj_type_t** last_native_base);
void qx_obj_assert_native_inited(qx_obj_t native);

bool qx_obj_is_subclass_fast(const qx_obj_type_t* type, const qx_obj_type_t* base);
bool qx_obj_is_subclass(const qx_obj_type_t* type, qx_obj_t classinfo);
qx_obj_t qx_builtin_issubclass(qx_obj_t cls, qx_obj_t classinfo);
qx_obj_t qx_builtin_isinstance(qx_obj_t obj, qx_obj_t classinfo);

// dest[1] holds the class and dest[2] the object; answers a method pair.
void qx_load_super_method(qstr attr, qx_obj_t* dest);

const qx_obj_t* qx_obj_property_get(qx_obj_t self_in, size_t* n);
