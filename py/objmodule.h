/*
 * Module objects and the built-in module registry. A module holds its globals
 * dict. Built-in modules are constant objects over constant tables, found in
 * two registries: modules that always win over files on the import path, and
 * extensible ones that a file of the same name replaces.
 */
#pragma once

#include "py/map.h"
#include "py/obj.h"

struct qx_obj_module_t {
    qx_obj_base_t base;
    qx_obj_dict_t* globals;
};

extern const qx_obj_type_t qx_type_module;

// A built-in module over a constant globals dict.
#define QX_DEFINE_CONST_MODULE(name, globals_dict) \
    constinit const qx_obj_module_t name = {{&qx_type_module}, const_cast<qx_obj_dict_t*>(&(globals_dict))}
// The program's top level; qx_init points it at the main globals of each VM.
extern qx_obj_module_t qx_module___main__;
extern const qx_map_t qx_builtin_module_map;
extern const qx_map_t qx_builtin_extensible_module_map;

qx_obj_t qx_obj_new_module(qstr module_name);
qx_obj_t qx_module_get_builtin(qstr module_name, bool extensible);

// Attributes kept in a variable array: keys is a 0-terminated list of names.
void qx_module_generic_attr(qstr attr, qx_obj_t* dest, const uint16_t* keys, qx_obj_t* values);
