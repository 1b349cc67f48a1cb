/*
 * collections.namedtuple and the collections module table. A named-tuple
 * type is built in the collected heap with fixed slot positions; its parent
 * is tuple, whose count and index it hands out for names that are not
 * fields. Field names are not checked for validity or duplicates.
 */
#include "py/objnamedtuple.h"

#include <cstring>

#include "py/misc.h"
#include "py/objdeps.h"
#include "py/objdeque.h"
#include "py/objdict.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/runtime_attr.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// The cast holds only for objects whose type new_namedtuple_type built: base is the first member
// of that record, so a pointer to the type is also a pointer to the whole record.
const qx_obj_namedtuple_type_t* type_of(qx_obj_t o) {
    return reinterpret_cast<const qx_obj_namedtuple_type_t*>(qx_obj_get_type(o));
}

// Positional values come first in args, followed by name and value pairs. For fields x and y,
// Point(1, y=2) arrives as n_args 1, n_kw 1 and args 1, 'y', 2. The total must equal the field
// count, and each keyword must land in an empty slot, so no slot is left null at the end.
qx_obj_t namedtuple_make_new(const qx_obj_type_t* type_in, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    auto* type = reinterpret_cast<const qx_obj_namedtuple_type_t*>(type_in);
    size_t n = type->n_fields;
    if (n_args + n_kw != n) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("function takes %d positional arguments but %d were given"),
                                static_cast<int>(n), static_cast<int>(n_args + n_kw));
    }
    // A block of its own even with no fields: the constant empty tuple cannot take this type.
    auto* t = static_cast<qx_obj_tuple_t*>(
        qx_obj_malloc_helper(sizeof(qx_obj_tuple_t) + n * sizeof(qx_obj_t), type_in));
    t->len = n;
    // Null marks a field not yet filled; the duplicate test below depends on it.
    memset(t->items, 0, n * sizeof(qx_obj_t));
    for (size_t i = 0; i < n_args; ++i) {
        t->items[i] = args[i];
    }
    for (size_t k = 0; k < n_kw; ++k) {
        qstr name = qx_obj_str_get_qstr(args[n_args + 2 * k]);
        ptrdiff_t i = qx_obj_namedtuple_find_field(type, name);
        if (i < 0) {
            qx_raise_TypeError_varg(QX_ERROR_TEXT("unexpected keyword argument '%q'"), name);
        }
        // Point(1, x=2) stops here, because the positional 1 already fills slot 0.
        if (t->items[i] != QX_OBJ_NULL) {
            qx_raise_TypeError_varg(QX_ERROR_TEXT("function got multiple values for argument '%q'"), name);
        }
        t->items[i] = args[n_args + 2 * k + 1];
    }
    return t;
}

void namedtuple_print(const qx_print_t* print, qx_obj_t o_in, qx_print_kind_t) {
    auto* o = static_cast<const qx_obj_tuple_t*>(o_in);
    qx_printf(print, "%q", static_cast<qstr>(qx_obj_get_type(o_in)->name));
    qx_obj_attrtuple_print_helper(print, type_of(o_in)->fields, o);
}

void namedtuple_attr(qx_obj_t self_in, qstr attr, qx_obj_t* dest) {
    // Stores and deletes both arrive with a non-null dest[0], so one test refuses them all.
    if (dest[0] != QX_OBJ_NULL) {
        qx_raise_AttributeError(QX_ERROR_TEXT("can't set attribute"));
    }
    // Fields are searched before the tuple methods, so a field called count hides the method of
    // that name.
    ptrdiff_t i = qx_obj_namedtuple_find_field(type_of(self_in), attr);
    if (i >= 0) {
        dest[0] = static_cast<const qx_obj_tuple_t*>(self_in)->items[i];
        return;
    }
    // The type has no locals of its own: count and index come from its parent, tuple.
    auto* parent = static_cast<const qx_obj_type_t*>(QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(self_in), parent));
    auto* locals = const_cast<qx_obj_dict_t*>(QX_OBJ_TYPE_GET_SLOT(parent, locals_dict));
    qx_map_elem_t* elem = qx_map_lookup(&locals->map, QX_OBJ_NEW_QSTR(attr), QX_MAP_LOOKUP);
    if (elem != nullptr) {
        qx_convert_member_lookup(self_in, parent, elem->value, dest);
    }
}

QX_DEFINE_CONST_FUN_OBJ_2(new_namedtuple_type_obj, new_namedtuple_type);

const qx_rom_map_elem_t collections_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_collections)},
    {QX_ROM_QSTR(QX_QSTR_deque), QX_ROM_PTR(&qx_type_deque)},
    {QX_ROM_QSTR(QX_QSTR_namedtuple), QX_ROM_PTR(&new_namedtuple_type_obj)},
    {QX_ROM_QSTR(QX_QSTR_OrderedDict), QX_ROM_PTR(&qx_type_ordereddict)},
};

}  // namespace

QX_DEFINE_CONST_DICT(qx_module_collections_globals, collections_globals_table);

qx_obj_namedtuple_type_t* qx_obj_new_namedtuple_base(size_t n, const qx_obj_t* fields) {
    size_t bytes = m_array_bytes(sizeof(uint32_t), n);
    // The byte count can fit while the sum with the header wraps to a small number and yields too
    // short a block. On 32 bits, 0x3ffffff8 names take 0xffffffe0 bytes, leaving room for 31 more,
    // less than the eight slots need.
    if (bytes > SIZE_MAX - sizeof(qx_obj_namedtuple_type_t)) {
        m_malloc_fail(SIZE_MAX);
    }
    // Zeroed memory matters: slot_index entries that the caller does not set stay 0, meaning no
    // such slot.
    auto* t = static_cast<qx_obj_namedtuple_type_t*>(m_malloc0(sizeof(qx_obj_namedtuple_type_t) + bytes));
    t->n_fields = n;
    for (size_t i = 0; i < n; ++i) {
        t->fields[i] = qx_obj_str_get_qstr(fields[i]);
    }
    return t;
}

// Compares interned names as numbers, from the first field on. With a repeated name the lowest
// index wins, and the later field is reachable by position only.
ptrdiff_t qx_obj_namedtuple_find_field(const qx_obj_namedtuple_type_t* type, qstr name) {
    for (size_t i = 0; i < type->n_fields; ++i) {
        if (type->fields[i] == name) {
            return static_cast<ptrdiff_t>(i);
        }
    }
    return -1;
}

qx_obj_t new_namedtuple_type(qx_obj_t name_in, qx_obj_t fields_in) {
    qstr name = qx_obj_str_get_qstr(name_in);
    // A single string such as "x y" is split into a list of names first; otherwise a list or tuple
    // is required, and qx_obj_get_array raises for other types.
    if (qx_obj_is_str(fields_in)) {
        fields_in = qx_obj_str_split(1, &fields_in);
    }
    size_t n;
    qx_obj_t* fields;
    qx_obj_get_array(fields_in, &n, &fields);
    qx_obj_namedtuple_type_t* t = qx_obj_new_namedtuple_base(n, fields);
    t->base.base.type = &qx_type_type;
    // Lets equality ask this type about an operand of another type; without it, equal_by_type
    // would not ask it to compare an instance with a plain tuple.
    t->base.flags = QX_TYPE_FLAG_EQ_CHECKS_OTHER_TYPE;
    t->base.name = static_cast<uint16_t>(name);
    // This order must match the slots filled below. Stored indices start at 1, so QX_SLOT_attr, at
    // position 4, gets index 5 and its function sits in slots[4].
    const qx_type_slot_kind_t order[] = {QX_SLOT_make_new, QX_SLOT_print,  QX_SLOT_unary_op, QX_SLOT_binary_op,
                                         QX_SLOT_attr,     QX_SLOT_subscr, QX_SLOT_iter,     QX_SLOT_parent};
    for (size_t i = 0; i < 8; ++i) {
        t->base.slot_index[order[i]] = static_cast<uint8_t>(i + 1);
    }
    t->slots[0].make_new = namedtuple_make_new;
    t->slots[1].print = namedtuple_print;
    t->slots[2].unary_op = qx_obj_tuple_unary_op;
    t->slots[3].binary_op = qx_obj_tuple_binary_op;
    t->slots[4].attr = namedtuple_attr;
    t->slots[5].subscr = qx_obj_tuple_subscr;
    // Sharing the tuple's own getiter is also what makes qx_obj_get_array accept instances as
    // tuples, since it compares this very pointer.
    t->slots[6].getiter = qx_obj_tuple_getiter;
    // namedtuple_attr reads this slot to find count and index.
    t->slots[7].parent = &qx_type_tuple;
    return QX_OBJ_FROM_PTR(t);
}
