/*
 * Name look-up in the current scopes, and the import entry points of the
 * virtual machine. Global look-up ends in the builtins override dict (when a
 * program has assigned to builtins) and then the builtins module's table.
 */
#pragma once

#include "py/obj.h"

qx_obj_t qx_load_name(qstr qst);
qx_obj_t qx_load_global(qstr qst);
void qx_store_name(qstr qst, qx_obj_t obj);
void qx_delete_name(qstr qst);
void qx_store_global(qstr qst, qx_obj_t obj);
void qx_delete_global(qstr qst);
qx_obj_t qx_load_build_class();

qx_obj_t qx_import_name(qstr name, qx_obj_t fromlist, qx_obj_t level);
qx_obj_t qx_import_from(qx_obj_t module, qstr name);
void qx_import_all(qx_obj_t module);
