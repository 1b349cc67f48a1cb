/*
 * The interfaces of neighbouring layers that attribute access, calls,
 * iteration, classes, modules and streams call, and whose headers are not in
 * this tree yet: the built-in next, the built-in modules with sys's
 * attribute function, the class builder and the default importer. Everything else comes from its own
 * header, included here. Nothing declared here is implemented by the files
 * that include it.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/argcheck.h"
#include "py/map.h"
#include "py/objboundmeth.h"
#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/raise.h"
#include "py/runtime.h"

// The built-in next, which streams answer for __next__.
extern const qx_obj_fun_builtin_var_t qx_builtin_next_obj;

// The built-in modules of this build, sys's own attribute function, the
// builtins module's class builder and the default importer.
struct qx_obj_module_t;
extern const qx_obj_module_t qx_module_builtins;
extern const qx_obj_module_t qx_module_errno;
extern const qx_obj_module_t qx_module_gc;
extern const qx_obj_module_t qx_module_ombrelang;
extern const qx_obj_module_t qx_module_sys;
void qx_module_sys_attr(qx_obj_t self, qstr attr, qx_obj_t* dest);
extern const qx_obj_fun_builtin_var_t qx_builtin___build_class___obj;
qx_obj_t qx_builtin___import___default(size_t n_args, const qx_obj_t* args);
