/*
 * displayio.Group: an ordered list of layers with a position and a scale.
 * Every member works on the native group, so subclasses work too; calling a
 * member on anything else is refused.
 */
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdict.h"
#include "py/objslice.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-module/displayio/legacy/Group.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Gives Python code a list-like group of layers. The methods written out below first call
// native(), because self may be an instance of a Python subclass and not the native struct itself.
// They then turn their arguments into a checked position or number and call the common_hal
// function that does the work. Positions come from index_in when the caller gives an index, and
// from position_of when the caller gives a layer.
displayio_group_t* native(qx_obj_t self_in) {
    qx_obj_t n = qx_obj_cast_to_native_base(self_in, &displayio_group_type);
    if (n == QX_OBJ_NULL) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("Must be a %q subclass."), QX_QSTR_Group);
    }
    return static_cast<displayio_group_t*>(QX_OBJ_TO_PTR(n));
}

// Shared by the constructor and the scale setter, so both refuse 0, negative numbers and anything
// above 32767.
uint16_t valid_scale(qx_int_t scale) {
    return static_cast<uint16_t>(qx_arg_validate_int_range(scale, 1, 32767, QX_QSTR_scale));
}

qx_obj_t group_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_scale, ARG_x, ARG_y };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_scale, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(1)},
        {QX_QSTR_x, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_y, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, QX_ARRAY_SIZE(allowed), allowed, args);
    // The scale is checked before the allocation, so a refused scale creates no object.
    uint16_t scale = valid_scale(args[ARG_scale].u_int);
    auto* self = qx_obj_malloc<displayio_group_t>(type);
    common_hal_displayio_group_construct(self, scale, static_cast<int16_t>(args[ARG_x].u_int),
                                         static_cast<int16_t>(args[ARG_y].u_int));
    return self;
}

DISPLAYIO_BOOL_PROPERTY(group_hidden, common_hal_displayio_group_get_hidden, common_hal_displayio_group_set_hidden);

// A read/write int property whose setter takes convert(value).
#define GROUP_INT_PROPERTY(name, convert)                                                      \
    qx_obj_t group_get_##name(qx_obj_t self_in) {                                                 \
        return QX_OBJ_NEW_SMALL_INT(common_hal_displayio_group_get_##name(native(self_in)));      \
    }                                                                                             \
    QX_DEFINE_CONST_FUN_OBJ_1(group_get_##name##_obj, group_get_##name);                          \
    qx_obj_t group_set_##name(qx_obj_t self_in, qx_obj_t value) {                                 \
        displayio_group_t* self = native(self_in);                                                \
        common_hal_displayio_group_set_##name(self, convert(qx_obj_get_int(value)));              \
        return qx_const_none;                                                                     \
    }                                                                                             \
    QX_DEFINE_CONST_FUN_OBJ_2(group_set_##name##_obj, group_set_##name);                          \
    QX_DEFINE_CONST_PROPERTY(group_##name##_obj, QX_ROM_PTR(&group_get_##name##_obj),             \
                             QX_ROM_PTR(&group_set_##name##_obj))

// The convert step of GROUP_INT_PROPERTY for x and y. It narrows to 16 bits just as the
// constructor does, so both routes store the same number.
int16_t coordinate(qx_int_t v) {
    return static_cast<int16_t>(v);
}

// Expands to a getter, a setter and group_scale_obj for the locals table. valid_scale runs as an
// argument of the set call, so a refused value leaves the old scale in place.
GROUP_INT_PROPERTY(scale, valid_scale);
GROUP_INT_PROPERTY(x, coordinate);
GROUP_INT_PROPERTY(y, coordinate);

// Accepts the position of an existing layer and counts negative ones from the end: with 3 layers,
// -1 gives 2, while 3 raises IndexError. The false argument makes an index out of range an error
// instead of clamping it as a slice bound.
size_t index_in(displayio_group_t* self, qx_obj_t index) {
    return qx_get_index(&displayio_group_type, common_hal_displayio_group_get_len(self), index, false);
}

qx_obj_t group_append(qx_obj_t self_in, qx_obj_t layer) {
    displayio_group_t* self = native(self_in);
    // Appending is an insertion at the current length, so both routes share one common_hal
    // function.
    common_hal_displayio_group_insert(self, common_hal_displayio_group_get_len(self), layer);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(group_append_obj, group_append);

qx_obj_t group_insert(qx_obj_t self_in, qx_obj_t index_in_obj, qx_obj_t layer) {
    displayio_group_t* self = native(self_in);
    size_t len = common_hal_displayio_group_get_len(self);
    // The length itself is a valid place to insert but not the position of a layer, so it is
    // tested before index_in could refuse it. With 3 layers, 3 appends, -1 becomes 2 and inserts
    // before the last layer, and 4 raises.
    size_t at = qx_obj_get_int(index_in_obj) == static_cast<qx_int_t>(len) ? len : index_in(self, index_in_obj);
    common_hal_displayio_group_insert(self, at, layer);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_3(group_insert_obj, group_insert);

size_t position_of(displayio_group_t* self, qx_obj_t layer) {
    size_t at = common_hal_displayio_group_index(self, layer);
    // SIZE_MAX is the mark for a layer that was not found. It has to be caught here, since
    // group_remove passes the result straight on as a position.
    if (at == SIZE_MAX) {
        qx_raise_ValueError(QX_ERROR_TEXT("object not in sequence"));
    }
    return at;
}

qx_obj_t group_index(qx_obj_t self_in, qx_obj_t layer) {
    return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(position_of(native(self_in), layer)));
}
QX_DEFINE_CONST_FUN_OBJ_2(group_index_obj, group_index);

qx_obj_t group_pop(size_t n_args, const qx_obj_t* args) {
    displayio_group_t* self = native(args[0]);
    // Without an argument the last layer is popped, as -1 resolves to it. On an empty group
    // index_in refuses -1 as well, so the pop is never reached.
    qx_obj_t i = n_args > 1 ? args[1] : QX_OBJ_NEW_SMALL_INT(-1);
    return common_hal_displayio_group_pop(self, index_in(self, i));
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(group_pop_obj, 1, 2, group_pop);

qx_obj_t group_remove(qx_obj_t self_in, qx_obj_t layer) {
    displayio_group_t* self = native(self_in);
    // The search is done before the pop, so a layer that is not in the group raises and leaves the
    // group unchanged.
    common_hal_displayio_group_pop(self, position_of(self, layer));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(group_remove_obj, group_remove);

qx_obj_t group_sort(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    // Only the first stray positional argument is passed on: enough for the list's refusal.
    qx_obj_t args[] = {QX_OBJ_FROM_PTR(native(pos_args[0])->members), n_args > 1 ? pos_args[1] : QX_OBJ_NULL};
    // The members list takes the place of the group as first argument, so the list's own sort
    // reorders the layers in place and handles the keywords. The count is 2 only when a stray
    // argument was given, so the QX_OBJ_NULL filler is never counted.
    return qx_obj_list_sort(n_args > 1 ? 2 : 1, args, kw_args);
}
QX_DEFINE_CONST_FUN_OBJ_KW(group_sort_obj, 1, group_sort);

// The shared helper decides what each operator answers; the group supplies only its length.
qx_obj_t group_unary_op(qx_unary_op_t op, qx_obj_t self_in) {
    return qx_len_unary_op(op, common_hal_displayio_group_get_len(native(self_in)));
}

qx_obj_t group_subscr(qx_obj_t self_in, qx_obj_t index, qx_obj_t value) {
    displayio_group_t* self = native(self_in);
    // Slices are turned away first because index_in resolves a single position only.
    if (qx_obj_is_slice(index)) {
        qx_raise_NotImplementedError(QX_ERROR_TEXT("Slices not supported"));
    }
    size_t at = index_in(self, index);
    // QX_OBJ_SENTINEL marks a read, QX_OBJ_NULL a delete, and anything else is stored. Unlike in
    // Bitmap, None is not refused at this level but goes on to the set call. The index is already
    // resolved, so all three forms raise alike when it is out of range.
    if (value == QX_OBJ_SENTINEL) {
        return common_hal_displayio_group_get(self, at);
    }
    if (value == QX_OBJ_NULL) {
        // Deleting uses the same removal as pop(); the removed layer it returns is dropped.
        common_hal_displayio_group_pop(self, at);
    } else {
        common_hal_displayio_group_set(self, at, value);
    }
    return qx_const_none;
}

const qx_rom_map_elem_t group_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_hidden), QX_ROM_PTR(&group_hidden_obj)},
    {QX_ROM_QSTR(QX_QSTR_scale), QX_ROM_PTR(&group_scale_obj)},
    {QX_ROM_QSTR(QX_QSTR_x), QX_ROM_PTR(&group_x_obj)},
    {QX_ROM_QSTR(QX_QSTR_y), QX_ROM_PTR(&group_y_obj)},
    {QX_ROM_QSTR(QX_QSTR_append), QX_ROM_PTR(&group_append_obj)},
    {QX_ROM_QSTR(QX_QSTR_insert), QX_ROM_PTR(&group_insert_obj)},
    {QX_ROM_QSTR(QX_QSTR_index), QX_ROM_PTR(&group_index_obj)},
    {QX_ROM_QSTR(QX_QSTR_pop), QX_ROM_PTR(&group_pop_obj)},
    {QX_ROM_QSTR(QX_QSTR_remove), QX_ROM_PTR(&group_remove_obj)},
    {QX_ROM_QSTR(QX_QSTR_sort), QX_ROM_PTR(&group_sort_obj)},
};
QX_DEFINE_CONST_DICT(group_locals_dict, group_locals_table);

}  // namespace

// Iteration has no code of its own: the generic iterator fetches layers through the subscr slot,
// so the read form of group_subscr must keep working for loops over a group to work.
QX_DEFINE_CONST_OBJ_TYPE(displayio_group_type, QX_QSTR_Group, QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, group_make_new), QX_SLOT(unary_op, group_unary_op),
                         QX_SLOT(subscr, group_subscr), QX_SLOT_ITER_GETITER(qx_obj_generic_subscript_getiter),
                         QX_SLOT(locals_dict, &group_locals_dict));
