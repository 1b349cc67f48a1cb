/*
 * Enum member look-up and printing. Members are constant data, so nothing here
 * allocates.
 */
#include "py/enum.h"

#include "py/argcheck.h"
#include "py/objdict.h"

qx_obj_t tn_enum_find(const qx_obj_type_t* type, int value) {
    const qx_map_t& locals = QX_OBJ_TYPE_GET_SLOT(type, locals_dict)->map;
    for (size_t i = 0; i < locals.alloc; ++i) {
        qx_obj_t v = locals.table[i].value;
        // The dict may also hold values that are not members, so the type test must come before
        // the cast.
        if (qx_obj_is_type(v, type) && static_cast<const tn_enum_obj_t*>(QX_OBJ_TO_PTR(v))->value == value) {
            return v;
        }
    }
    // No match is not an error here; callers must test for None themselves.
    return qx_const_none;
}

int tn_enum_value(const qx_obj_type_t* type, qx_obj_t obj, qstr arg_name) {
    // Validation must come first, since the cast below relies on the object's type.
    qx_arg_validate_type(obj, type, arg_name);
    return static_cast<const tn_enum_obj_t*>(QX_OBJ_TO_PTR(obj))->value;
}

void tn_enum_obj_print_helper(qstr module, const qx_print_t* print, qx_obj_t member, qx_print_kind_t kind) {
    (void)kind;
    auto* m = static_cast<const tn_enum_obj_t*>(QX_OBJ_TO_PTR(member));
    // The type name comes from the member itself; only the module name must be supplied.
    qx_printf(print, "%q.%q.%q", module, static_cast<qstr>(m->base.type->name), static_cast<qstr>(m->name));
}
