/*
 * Module objects. A module with a heap dict takes stores and deletes there;
 * a constant module refuses them, except builtins, whose stores go to the
 * override dict that every global name look-up consults, so that assigning
 * builtins.x makes x visible everywhere, and sys, whose attribute function
 * decides (its mutable attributes live in the interpreter's state).
 */
#include "py/objmodule.h"

#include "py/callsdeps.h"
#include "py/map_cache.h"
#include "py/objdict.h"
#include "py/runtime_attr.h"
#include "py/runtime_call.h"
#include "py/state.h"

// Serves attribute access on modules and hands out module objects, new or built in. Loads, stores
// and deletes all arrive at module_attr, where dest[0] tells them apart: null asks for a load,
// while any other word means a store of dest[1], or a delete when dest[1] is null. Success shows
// in dest[0] too, as the value after a load and as null after a store. Look-up and printing read
// the globals dict without a null check, so the null given to the main module here must be
// replaced before either happens.
constinit qx_obj_module_t qx_module___main__ = {{&qx_type_module}, nullptr};

static qx_obj_t globals_get(qx_obj_dict_t* globals, qstr name) {
    qx_map_elem_t* elem = qx_map_lookup_name(&globals->map, name);
    return elem == nullptr ? QX_OBJ_NULL : elem->value;
}

static void module_print(const qx_print_t* print, qx_obj_t self_in, qx_print_kind_t) {
    auto* self = static_cast<qx_obj_module_t*>(QX_OBJ_TO_PTR(self_in));
    // Both names are ordinary globals that a program can delete, hence the null tests. With foo
    // and foo.py the text is <module 'foo' from 'foo.py'>; without a file it is <module 'foo'>.
    qx_obj_t name = globals_get(self->globals, QX_QSTR___name__);
    qx_obj_t file = globals_get(self->globals, QX_QSTR___file__);
    qx_print_str(print, "<module '");
    if (name != QX_OBJ_NULL) {
        qx_obj_print_helper(print, name, PRINT_STR);
    }
    if (file != QX_OBJ_NULL) {
        qx_print_str(print, "' from '");
        qx_obj_print_helper(print, file, PRINT_STR);
    }
    qx_print_str(print, "'>");
}

// Leaving dest untouched is how a missing attribute is reported. The module's own globals come
// first, so a global named __dict__ hides the dict itself.
static void module_load_attr(qx_obj_module_t* self, qstr attr, qx_obj_t* dest) {
    qx_obj_t value = globals_get(self->globals, attr);
    if (value != QX_OBJ_NULL) {
        dest[0] = value;
        return;
    }
    if (attr == QX_QSTR___dict__) {
        dest[0] = QX_OBJ_FROM_PTR(self->globals);
        return;
    }
    // The look-up above has already failed for this name, so a second one is pointless, and
    // returning here keeps the request away from the sys attribute function.
    if (attr == QX_QSTR___getattr__) {
        return;
    }
    qx_obj_t getattr = globals_get(self->globals, QX_QSTR___getattr__);
    if (getattr != QX_OBJ_NULL) {
        dest[0] = qx_call_function_1(getattr, QX_OBJ_NEW_QSTR(attr));
    } else if (self == &qx_module_sys) {
        qx_module_sys_attr(QX_OBJ_FROM_PTR(self), attr, dest);
    }
}

static void dict_store_or_delete(qx_obj_t dict, qstr attr, qx_obj_t value) {
    if (value == QX_OBJ_NULL) {
        qx_obj_dict_delete(dict, QX_OBJ_NEW_QSTR(attr));
    } else {
        qx_obj_dict_store(dict, QX_OBJ_NEW_QSTR(attr), value);
    }
}

static bool module_store_attr(qx_obj_module_t* self, qstr attr, qx_obj_t value) {
    if (!self->globals->map.is_fixed) {
        dict_store_or_delete(QX_OBJ_FROM_PTR(self->globals), attr, value);
        return true;
    }
    if (self == &qx_module_sys) {
        // Repeats the store protocol for the sys function: a sentinel in dest[0] and the value, or
        // null for a delete, in dest[1]. A nulled dest[0] means it took the store.
        qx_obj_t dest[2] = {QX_OBJ_SENTINEL, value};
        qx_module_sys_attr(QX_OBJ_FROM_PTR(self), attr, dest);
        return dest[0] == QX_OBJ_NULL;
    }
    if (self != &qx_module_builtins) {
        return false;
    }
    // The override dict is made on first use. A delete works on this dict as well, so the constant
    // builtins table stays as it is.
    if (QX_STATE_VM(qx_module_builtins_override_dict) == nullptr) {
        QX_STATE_VM(qx_module_builtins_override_dict) = static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(qx_obj_new_dict(1)));
    }
    dict_store_or_delete(QX_OBJ_FROM_PTR(QX_STATE_VM(qx_module_builtins_override_dict)), attr, value);
    return true;
}

static void module_attr(qx_obj_t self_in, qstr attr, qx_obj_t* dest) {
    auto* self = static_cast<qx_obj_module_t*>(QX_OBJ_TO_PTR(self_in));
    if (dest[0] == QX_OBJ_NULL) {
        module_load_attr(self, attr, dest);
    } else if (module_store_attr(self, attr, dest[1])) {
        // On refusal dest[0] keeps its non-null word, which tells the caller that the store
        // failed.
        dest[0] = QX_OBJ_NULL;
    }
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_module, QX_QSTR_module, 0, QX_SLOT(print, module_print),
                         QX_SLOT(attr, module_attr));

qx_obj_t qx_obj_new_module(qstr module_name) {
    qx_obj_t name = QX_OBJ_NEW_QSTR(module_name);
    qx_map_t* loaded = &QX_STATE_VM(qx_loaded_modules_dict)->map;
    qx_map_elem_t* elem = qx_map_lookup(loaded, name, QX_MAP_LOOKUP);
    // A program may have put anything in sys.modules; only a module is reused.
    if (elem != nullptr && qx_obj_is_type(elem->value, &qx_type_module)) {
        return elem->value;
    }
    auto* o = qx_obj_malloc<qx_obj_module_t>(&qx_type_module);
    o->globals = static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(qx_obj_new_dict(1)));
    qx_obj_dict_store(QX_OBJ_FROM_PTR(o->globals), QX_OBJ_NEW_QSTR(QX_QSTR___name__), name);
    // Registration comes last, once globals and __name__ are in place, so an exception while
    // building leaves no half-made module in the table. It also replaces a non-module value held
    // under this name.
    qx_map_lookup(loaded, name, QX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = QX_OBJ_FROM_PTR(o);
    return QX_OBJ_FROM_PTR(o);
}

qx_obj_t qx_module_get_builtin(qstr module_name, bool extensible) {
    auto* map = const_cast<qx_map_t*>(extensible ? &qx_builtin_extensible_module_map : &qx_builtin_module_map);
    qx_map_elem_t* elem = qx_map_lookup(map, QX_OBJ_NEW_QSTR(module_name), QX_MAP_LOOKUP);
    if (elem == nullptr) {
        // The usys alias applies to the non-extensible registry alone. The recursion ends after
        // one step, since the name is then sys.
        return !extensible && module_name == QX_QSTR_usys ? qx_module_get_builtin(QX_QSTR_sys, false) : QX_OBJ_NULL;
    }
    qx_obj_t init[2];
    qx_load_method_maybe(elem->value, QX_QSTR___init__, init);
    // An __init__ runs on each successful look-up, not just the first; nothing here remembers an
    // earlier run.
    if (init[0] != QX_OBJ_NULL) {
        qx_call_method_n_kw(0, 0, init);
    }
    return elem->value;
}

// An unknown name leaves dest alone, which reads as a missing attribute or a refused store. A
// delete puts null into values[i], so a later load of that name finds null and looks missing too.
void qx_module_generic_attr(qstr attr, qx_obj_t* dest, const uint16_t* keys, qx_obj_t* values) {
    for (size_t i = 0; keys[i] != 0; ++i) {
        if (keys[i] != attr) {
            continue;
        }
        if (dest[0] == QX_OBJ_NULL) {
            dest[0] = values[i];
        } else {
            values[i] = dest[1];
            dest[0] = QX_OBJ_NULL;
        }
        return;
    }
}
