/*
 * The interfaces of neighbouring layers that attribute access, calls,
 * iteration, classes, modules and streams call, and whose headers are not in
 * this tree yet: the built-in next, the builtins module with its class
 * builder and the default importer. Everything else comes from its own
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
#include "supervisor/shared/translate/translate.h"

// The built-in next, which streams answer for __next__.
extern const qx_obj_fun_builtin_var_t qx_builtin_next_obj;

// The builtins module, its class builder and the default importer.
struct qx_obj_module_t;
extern const qx_obj_module_t qx_module_builtins;
extern const qx_obj_fun_builtin_var_t qx_builtin___build_class___obj;
qx_obj_t qx_builtin___import___default(size_t n_args, const qx_obj_t* args);

// The interned name held by a str (a str object is interned now); anything
// else raises the implicit-conversion TypeError.
inline qstr qx_str_to_qstr(qx_obj_t o) {
    if (qx_obj_is_qstr(o)) {
        return QX_OBJ_QSTR_VALUE(o);
    }
    size_t len;
    const char* data = qx_obj_str_get_data(o, &len);
    if (!qx_obj_is_str(o)) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("can't convert '%q' object to %q implicitly"),
                                static_cast<qstr>(qx_obj_get_type(o)->name), static_cast<qstr>(QX_QSTR_str));
    }
    return qstr_from_strn(data, len);
}
