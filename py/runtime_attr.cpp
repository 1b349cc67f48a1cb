/*
 * Attribute look-up, store and member conversion.
 *
 * A type's attr slot answers first; leaving dest[1] at the sentinel hands the
 * look-up on to the type's locals dict. Natively typed properties are seen
 * only on types with the special-accessors flag, so that types which expose
 * none pay nothing. Native methods fetched from their class are wrapped in a
 * checked function, so that calling one with a wrong self raises instead of
 * handing foreign memory to native code.
 */
#include "py/runtime_attr.h"

#include "py/callsdeps.h"
#include "py/map_cache.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objtype.h"
#include "py/runtime_call.h"
#include "supervisor/shared/translate/translate.h"

// The checked function: {type, fun}.

struct qx_obj_checked_fun_t {
    qx_obj_base_t base;
    const qx_obj_type_t* type;
    qx_obj_t fun;
};

static qx_obj_t checked_fun_call(qx_obj_t self_in, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    auto* self = static_cast<qx_obj_checked_fun_t*>(QX_OBJ_TO_PTR(self_in));
    if (n_args > 0) {
        const qx_obj_type_t* arg_type = qx_obj_get_type(args[0]);
        if (arg_type != self->type) {
            qx_raise_TypeError_varg(QX_ERROR_TEXT("%q must be of type %q, not %q"), QX_QSTR_self, self->type->name,
                                    arg_type->name);
        }
    }
    return qx_call_function_n_kw(self->fun, n_args, n_kw, args);
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_checked_fun, QX_QSTR_function, QX_TYPE_FLAG_BINDS_SELF,
                         QX_SLOT(call, checked_fun_call));

static qx_obj_t new_checked_fun(const qx_obj_type_t* type, qx_obj_t fun) {
    auto* o = qx_obj_malloc<qx_obj_checked_fun_t>(&qx_type_checked_fun);
    o->type = type;
    o->fun = fun;
    return QX_OBJ_FROM_PTR(o);
}

// A built-in function: unbound in a class made at run time, checked when
// fetched from its native type, else bound to self.
static void convert_builtin_function(qx_obj_t self, const qx_obj_type_t* type, qx_obj_t member, qx_obj_t* dest) {
    if ((type->flags & QX_TYPE_FLAG_INSTANCE_TYPE) != 0) {
        dest[0] = member;
    } else if (self == QX_OBJ_NULL && type != &qx_type_object) {
        dest[0] = new_checked_fun(type, member);
    } else {
        dest[0] = member;
        dest[1] = self;
    }
}

static qx_obj_t class_of(qx_obj_t self, const qx_obj_type_t* type) {
    if (self == QX_OBJ_NULL) {
        return QX_OBJ_FROM_PTR(type);
    }
    return qx_obj_is_type(self, &qx_type_type) ? self : QX_OBJ_FROM_PTR(qx_obj_get_type(self));
}

// Members that are not functions: static and class methods, properties, plain values.
static void convert_descriptor(qx_obj_t self, const qx_obj_type_t* type, qx_obj_t member, qx_obj_t* dest) {
    const qx_obj_type_t* member_type = qx_obj_get_type(member);
    if (member_type == &qx_type_staticmethod) {
        dest[0] = static_cast<qx_obj_static_class_method_t*>(QX_OBJ_TO_PTR(member))->fun;
    } else if (member_type == &qx_type_classmethod) {
        dest[0] = static_cast<qx_obj_static_class_method_t*>(QX_OBJ_TO_PTR(member))->fun;
        dest[1] = class_of(self, type);
    } else if (member_type == &qx_type_property && self != QX_OBJ_NULL &&
               (type->flags & QX_TYPE_FLAG_INSTANCE_TYPE) == 0) {
        qx_obj_t getter = static_cast<qx_obj_property_t*>(QX_OBJ_TO_PTR(member))->proxy[0];
        if (getter == qx_const_none) {
            qx_raise_AttributeError(QX_ERROR_TEXT("unreadable attribute"));
        }
        dest[0] = qx_call_function_1(getter, self);
    } else {
        dest[0] = member;
    }
}

// Inlined into the method look-up: every method call converts one member,
// mostly a function bound to its object.
[[gnu::always_inline]] static inline void convert_member(qx_obj_t self, const qx_obj_type_t* type, qx_obj_t member,
                                                          qx_obj_t* dest) {
    if (!qx_obj_is_obj(member) || member == QX_OBJ_NULL) {
        dest[0] = member;
        return;
    }
    uint16_t member_flags = qx_obj_get_type(member)->flags;
    if ((member_flags & QX_TYPE_FLAG_BINDS_SELF) == 0) {
        convert_descriptor(self, type, member, dest);
    } else if ((member_flags & QX_TYPE_FLAG_BUILTIN_FUN) != 0) {
        convert_builtin_function(self, type, member, dest);
    } else {
        dest[0] = member;
        dest[1] = self;
    }
}

void qx_convert_member_lookup(qx_obj_t self, const qx_obj_type_t* type, qx_obj_t member, qx_obj_t* dest) {
    convert_member(self, type, member, dest);
}

static inline qx_map_elem_t* locals_lookup(const qx_obj_type_t* type, qstr attr) {
    if (!QX_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
        return nullptr;
    }
    auto* locals = const_cast<qx_obj_dict_t*>(QX_OBJ_TYPE_GET_SLOT(type, locals_dict));
    return qx_map_lookup_name(&locals->map, attr);
}

// Shared by the two public look-ups, so that a method call makes one call here.
[[gnu::always_inline]] static inline void load_method_maybe(qx_obj_t obj, qstr attr, qx_obj_t* dest) {
    dest[0] = QX_OBJ_NULL;
    dest[1] = QX_OBJ_NULL;
    const qx_obj_type_t* type = qx_obj_get_type(obj);
    if (attr == QX_QSTR___class__) {
        dest[0] = QX_OBJ_FROM_PTR(type);
        return;
    }
    if (attr == QX_QSTR___next__ && (type->flags & QX_TYPE_FLAG_ITER_IS_STREAM) != 0) {
        dest[0] = QX_OBJ_FROM_PTR(&qx_builtin_next_obj);
        dest[1] = obj;
        return;
    }
    if (QX_OBJ_TYPE_HAS_SLOT(type, attr)) {
        QX_OBJ_TYPE_GET_SLOT(type, attr)(obj, attr, dest);
        if (dest[1] != QX_OBJ_SENTINEL) {
            return;
        }
        dest[1] = QX_OBJ_NULL;
    }
    qx_map_elem_t* elem = locals_lookup(type, attr);
    if (elem == nullptr) {
        return;
    }
    if (qx_obj_is_type(elem->value, &qx_type_property) && (type->flags & QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS) == 0) {
        return;
    }
    convert_member(obj, type, elem->value, dest);
}

void qx_load_method_maybe(qx_obj_t obj, qstr attr, qx_obj_t* dest) {
    load_method_maybe(obj, attr, dest);
}

[[noreturn]] static void raise_no_attribute(qx_obj_t obj, qstr attr) {
    if (qx_obj_is_type(obj, &qx_type_type)) {
        qx_raise_msg_varg(&qx_type_AttributeError, QX_ERROR_TEXT("type object '%q' has no attribute '%q'"),
                          static_cast<const qx_obj_type_t*>(QX_OBJ_TO_PTR(obj))->name, attr);
    }
    qx_raise_msg_varg(&qx_type_AttributeError, QX_ERROR_TEXT("'%s' object has no attribute '%q'"),
                      qx_obj_get_type_str(obj), attr);
}

void qx_load_method(qx_obj_t obj, qstr attr, qx_obj_t* dest) {
    load_method_maybe(obj, attr, dest);
    if (dest[0] == QX_OBJ_NULL) {
        raise_no_attribute(obj, attr);
    }
}

void qx_load_method_protected(qx_obj_t obj, qstr attr, qx_obj_t* dest, bool catch_all) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qx_load_method(obj, attr, dest);
        nlr_pop();
        return;
    }
    // Even a catch-all look-up lets Ctrl-C, a reload and sys.exit() through: they stop the program.
    const qx_obj_type_t* caught = catch_all ? &qx_type_Exception : &qx_type_AttributeError;
    if (!qx_obj_exception_match(nlr.ret_val, caught)) {
        nlr_jump(nlr.ret_val);
    }
    dest[0] = QX_OBJ_NULL;
    dest[1] = QX_OBJ_NULL;
}

qx_obj_t qx_load_attr(qx_obj_t obj, qstr attr) {
    qx_obj_t dest[2];
    qx_load_method(obj, attr, dest);
    if (dest[1] == QX_OBJ_NULL) {
        return dest[0];
    }
    return qx_obj_new_bound_meth(dest[0], dest[1]);
}

// A property in the locals of a type without an attr slot: its setter or deleter.
static bool store_through_property(qx_obj_t obj, qstr attr, qx_obj_t value) {
    qx_map_elem_t* elem = locals_lookup(qx_obj_get_type(obj), attr);
    if (elem == nullptr || !qx_obj_is_type(elem->value, &qx_type_property)) {
        return false;
    }
    const qx_obj_t* proxy = static_cast<qx_obj_property_t*>(QX_OBJ_TO_PTR(elem->value))->proxy;
    qx_obj_t accessor = proxy[value == QX_OBJ_NULL ? 2 : 1];
    if (accessor == qx_const_none) {
        return false;
    }
    if (value == QX_OBJ_NULL) {
        qx_call_function_1(accessor, obj);
    } else {
        qx_call_function_2(accessor, obj, value);
    }
    return true;
}

void qx_store_attr(qx_obj_t obj, qstr attr, qx_obj_t value) {
    const qx_obj_type_t* type = qx_obj_get_type(obj);
    if (QX_OBJ_TYPE_HAS_SLOT(type, attr)) {
        qx_obj_t dest[2] = {QX_OBJ_SENTINEL, value};
        QX_OBJ_TYPE_GET_SLOT(type, attr)(obj, attr, dest);
        if (dest[0] == QX_OBJ_NULL) {
            return;
        }
    } else if (store_through_property(obj, attr, value)) {
        return;
    }
    qx_raise_msg_varg(&qx_type_AttributeError, QX_ERROR_TEXT("can't set attribute '%q'"), attr);
}
