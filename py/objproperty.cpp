/*
 * property: three accessors (getter, setter, deleter), None where absent.
 * The getter/setter/deleter methods answer a new property with one accessor
 * replaced, so a property already stored in a class never changes under it.
 */
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdict.h"
#include "py/objtype.h"

// Builds property objects and gives the runtime their accessors as one three-entry array: index 0
// is the getter, 1 the setter, 2 the deleter. The constructor fills the array from its parsed
// arguments. The three methods share property_with, which copies an object and overwrites one
// entry, and qx_obj_property_get exposes the array itself, so constructor, methods and callers
// must agree on the order.
static qx_obj_t property_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    static const qx_arg_t allowed[] = {
        {QX_QSTR_, QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_, QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_, QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_doc, QX_ARG_OBJ | QX_ARG_KW_ONLY, QX_ROM_NONE},
    };
    qx_arg_val_t vals[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all_kw_array(n_args, n_kw, args, QX_ARRAY_SIZE(allowed), allowed, vals);
    auto* o = qx_obj_malloc<qx_obj_property_t>(type);
    // Copies by position, so the first three entries of allowed must stay in getter, setter,
    // deleter order.
    for (size_t i = 0; i < 3; ++i) {
        o->proxy[i] = vals[i].u_obj;
    }
    return QX_OBJ_FROM_PTR(o);
}

static qx_obj_t property_with(qx_obj_t self_in, size_t which, qx_obj_t accessor) {
    auto* o = qx_obj_malloc<qx_obj_property_t>(&qx_type_property);
    *o = *static_cast<qx_obj_property_t*>(QX_OBJ_TO_PTR(self_in));
    // Must follow the struct assignment, which overwrites every field, base included, and would
    // undo an earlier store.
    o->proxy[which] = accessor;
    return QX_OBJ_FROM_PTR(o);
}

static qx_obj_t property_getter(qx_obj_t self, qx_obj_t f) {
    return property_with(self, 0, f);
}
static qx_obj_t property_setter(qx_obj_t self, qx_obj_t f) {
    return property_with(self, 1, f);
}
static qx_obj_t property_deleter(qx_obj_t self, qx_obj_t f) {
    return property_with(self, 2, f);
}
static QX_DEFINE_CONST_FUN_OBJ_2(property_getter_obj, property_getter);
static QX_DEFINE_CONST_FUN_OBJ_2(property_setter_obj, property_setter);
static QX_DEFINE_CONST_FUN_OBJ_2(property_deleter_obj, property_deleter);

static const qx_rom_map_elem_t property_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_getter), QX_ROM_PTR(&property_getter_obj)},
    {QX_ROM_QSTR(QX_QSTR_setter), QX_ROM_PTR(&property_setter_obj)},
    {QX_ROM_QSTR(QX_QSTR_deleter), QX_ROM_PTR(&property_deleter_obj)},
};
static QX_DEFINE_CONST_DICT(property_locals_dict, property_locals_table);

QX_DEFINE_CONST_OBJ_TYPE(qx_type_property, QX_QSTR_property, 0, QX_SLOT(make_new, property_make_new),
                         QX_SLOT(locals_dict, &property_locals_dict));

// Answers a pointer into the object, not a copy, so the property must stay alive while it is used.
// The count is 3 even when accessors are absent.
const qx_obj_t* qx_obj_property_get(qx_obj_t self_in, size_t* n) {
    *n = 3;
    return static_cast<qx_obj_property_t*>(QX_OBJ_TO_PTR(self_in))->proxy;
}
