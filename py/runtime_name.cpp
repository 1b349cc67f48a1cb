/*
 * Names and imports. The current locals and globals are dicts in the thread
 * state; at module level they are the same dict, so the locals step is
 * skipped. A name missing everywhere raises NameError.
 */
#include "py/runtime_name.h"

#include <cstring>

#include "py/callsdeps.h"
#include "py/map_cache.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/pystack.h"
#include "py/runtime_attr.h"
#include "py/runtime_call.h"
#include "py/state.h"
#include "supervisor/shared/translate/translate.h"

// Answers the map entry itself, not its value, so callers can tell an absent name (null) from a
// stored one. The cast only drops const to suit the look-up's signature.
static qx_map_elem_t* dict_lookup(const qx_obj_dict_t* dict, qstr qst) {
    return qx_map_lookup_name(const_cast<qx_map_t*>(&dict->map), qst);
}

// The builtins override dict's entry for qst, or null.
static qx_map_elem_t* override_lookup(qstr qst) {
    qx_obj_dict_t* overrides = QX_STATE_VM(qx_module_builtins_override_dict);
    return overrides == nullptr ? nullptr : dict_lookup(overrides, qst);
}

// The locals step applies only when the two dicts differ, as in a class body; a miss there falls
// through to qx_load_global, which raises if the name is nowhere.
qx_obj_t qx_load_name(qstr qst) {
    if (QX_STATE_THREAD(dict_locals) != QX_STATE_THREAD(dict_globals)) {
        qx_map_elem_t* elem = dict_lookup(QX_STATE_THREAD(dict_locals), qst);
        if (elem != nullptr) {
            return elem->value;
        }
    }
    return qx_load_global(qst);
}

// Three tables are tried in order and the first hit wins: the globals, the builtins override dict,
// then the fixed builtins table. A module's own name therefore hides an overridden builtin, which
// in turn hides the built-in one.
qx_obj_t qx_load_global(qstr qst) {
    qx_map_elem_t* elem = dict_lookup(QX_STATE_THREAD(dict_globals), qst);
    if (elem == nullptr) {
        elem = override_lookup(qst);
    }
    if (elem == nullptr) {
        elem = dict_lookup(qx_module_builtins.globals, qst);
    }
    if (elem == nullptr) {
        qx_raise_msg_varg(&qx_type_NameError, QX_ERROR_TEXT("name '%q' isn't defined"), qst);
    }
    // The raise above does not return, so elem is non-null here.
    return elem->value;
}

void qx_store_name(qstr qst, qx_obj_t obj) {
    qx_obj_dict_store(QX_OBJ_FROM_PTR(QX_STATE_THREAD(dict_locals)), QX_OBJ_NEW_QSTR(qst), obj);
}

void qx_delete_name(qstr qst) {
    qx_obj_dict_delete(QX_OBJ_FROM_PTR(QX_STATE_THREAD(dict_locals)), QX_OBJ_NEW_QSTR(qst));
}

void qx_store_global(qstr qst, qx_obj_t obj) {
    qx_obj_dict_store(QX_OBJ_FROM_PTR(QX_STATE_THREAD(dict_globals)), QX_OBJ_NEW_QSTR(qst), obj);
}

void qx_delete_global(qstr qst) {
    qx_obj_dict_delete(QX_OBJ_FROM_PTR(QX_STATE_THREAD(dict_globals)), QX_OBJ_NEW_QSTR(qst));
}

// Only the override dict is consulted, not the globals, so a module variable of this name does not
// change how classes are built.
qx_obj_t qx_load_build_class() {
    qx_map_elem_t* elem = override_lookup(QX_QSTR___build_class__);
    return elem != nullptr ? elem->value : QX_OBJ_FROM_PTR(&qx_builtin___build_class___obj);
}

// The five arguments follow the order of Python's __import__: name, globals, locals (passed as
// None), fromlist, level. An override and the default importer get the same array.
qx_obj_t qx_import_name(qstr name, qx_obj_t fromlist, qx_obj_t level) {
    qx_obj_t args[5] = {QX_OBJ_NEW_QSTR(name), QX_OBJ_FROM_PTR(QX_STATE_THREAD(dict_globals)), qx_const_none,
                        fromlist, level};
    qx_map_elem_t* elem = override_lookup(QX_QSTR___import__);
    if (elem != nullptr) {
        return qx_call_function_n_kw(elem->value, 5, 0, args);
    }
    return qx_builtin___import___default(5, args);
}

// package.name, interned, built on the Python stack.
static qstr submodule_name(qx_obj_t package, qstr name) {
    size_t pkg_len;
    const char* pkg = qx_obj_str_get_data(qx_load_attr(package, QX_QSTR___name__), &pkg_len);
    size_t name_len = qstr_len(name);
    // Sized for both names and the dot, with no terminator, since the length is passed on
    // explicitly: package "a.b" and name "c" take 3 + 1 + 1 = 5 bytes.
    auto* buf = static_cast<char*>(qx_pystack_alloc(pkg_len + 1 + name_len));
    memcpy(buf, pkg, pkg_len);
    buf[pkg_len] = '.';
    memcpy(buf + pkg_len + 1, qstr_str(name), name_len);
    qstr full = qstr_from_strn(buf, pkg_len + 1 + name_len);
    qx_pystack_free(buf);
    return full;
}

// Tries an attribute of the module first, and only then a submodule import.
qx_obj_t qx_import_from(qx_obj_t module, qstr name) {
    qx_obj_t dest[2];
    qx_load_method_maybe(module, name, dest);
    if (dest[0] != QX_OBJ_NULL) {
        // The look-up may answer a function and its self separately; a filled second slot means
        // the pair must be bound into one object before it can be stored under a name.
        return dest[1] == QX_OBJ_NULL ? dest[0] : qx_obj_new_bound_meth(dest[0], dest[1]);
    }
    // Having __path__ is what marks a package. A plain module has no submodules to try, so the
    // failure becomes ImportError.
    qx_load_method_maybe(module, QX_QSTR___path__, dest);
    if (dest[0] == QX_OBJ_NULL) {
        qx_raise_msg_varg(&qx_type_ImportError, QX_ERROR_TEXT("can't import name %q"), name);
    }
    // The true fromlist asks for the submodule itself instead of the top-level package, and level
    // 0 makes the import absolute, as the name is already complete.
    return qx_import_name(submodule_name(module, name), qx_const_true, QX_OBJ_NEW_SMALL_INT(0));
}

void qx_import_all(qx_obj_t module) {
    auto* globals = static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(qx_load_attr(module, QX_QSTR___dict__)));
    size_t cursor = 0;
    for (qx_map_elem_t* e; (e = dict_iter_next(globals, &cursor)) != nullptr;) {
        // Keys need not be interned, but qx_store_name takes a qstr, so other strings are
        // converted first.
        qstr key = qx_obj_is_qstr(e->key) ? QX_OBJ_QSTR_VALUE(e->key) : qx_obj_str_get_qstr(e->key);
        // A leading underscore is the only filter; every other name is stored in the current
        // locals, replacing an entry of the same name.
        if (qstr_str(key)[0] != '_') {
            qx_store_name(key, e->value);
        }
    }
}
