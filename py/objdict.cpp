/*
 * dict, OrderedDict and their views. Both types share one set of slots and
 * methods; what differs is the map's personality (hashed or ordered) and
 * the type name a repr wraps around the braces. Views hold the live dict;
 * iterating a dict or a view builds a {kind, dict, cursor} iterator in the
 * caller's buffer. Walks that call user code (equality, printing) copy the
 * key and value out of the slot before the call.
 */
#include "py/objdict.h"

#include <cstring>

#include "py/misc.h"
#include "py/nlr.h"
#include "py/objdeps.h"
#include "py/objtype.h"
#include "py/qstr.h"
#include "supervisor/shared/translate/translate.h"

// Declared early because qx_obj_is_dict_or_ordereddict compares a type's slot with this function.
static qx_obj_t qx_obj_dict_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args);
static qx_obj_t dict_update(size_t n_args, const qx_obj_t* args, qx_map_t* kwargs);

// A zeroed map has no table and no entries; is_fixed is what makes qx_ensure_not_fixed refuse to
// store into it.
static consteval qx_map_t empty_fixed_map() {
    qx_map_t m{};
    m.all_keys_are_qstrs = 1;
    m.is_fixed = 1;
    m.is_ordered = 1;
    return m;
}
constinit const qx_obj_dict_t qx_const_empty_dict_obj = {{&qx_type_dict}, empty_fixed_map()};

// The two exact types are recognised without a cast. Anything else is taken as an instance of a
// derived class, and its native part is looked for first as an OrderedDict, then as a dict.
static qx_obj_dict_t* native_dict(qx_obj_t self_in) {
    if (qx_obj_is_type(self_in, &qx_type_dict) || qx_obj_is_type(self_in, &qx_type_ordereddict)) {
        return static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(self_in));
    }
    qx_obj_t o = qx_obj_cast_to_native_base(self_in, &qx_type_ordereddict);
    if (o == QX_OBJ_NULL) {
        o = qx_obj_cast_to_native_base(self_in, &qx_type_dict);
    }
    return static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(o));
}

// Tests the constructor slot instead of the type, since both native types share one make_new.
// dict_update unwraps its argument with qx_obj_native_value before asking.
bool qx_obj_is_dict_or_ordereddict(qx_const_obj_t o) {
    if (!qx_obj_is_obj(o) || o == nullptr) {
        return false;
    }
    const qx_obj_type_t* t = qx_obj_get_type(o);
    return QX_OBJ_TYPE_GET_SLOT_OR_NULL(t, make_new) == qx_obj_dict_make_new;
}

// Must run before the map is changed, so that a refused operation leaves the dict untouched.
void qx_ensure_not_fixed(const qx_obj_dict_t* dict) {
    if (dict->map.is_fixed) {
        qx_raise_msg(&qx_type_TypeError, nullptr);
    }
}

// For storage the caller provides; the type is plain dict, so this does not make an OrderedDict.
void qx_obj_dict_init(qx_obj_dict_t* dict, size_t n_args) {
    dict->base.type = &qx_type_dict;
    qx_map_init(&dict->map, n_args);
}

static qx_obj_dict_t* dict_new(const qx_obj_type_t* type, size_t n) {
    qx_obj_dict_t* d = qx_obj_malloc<qx_obj_dict_t>(type);
    qx_map_init(&d->map, n);
    // The subclass test gives types derived from OrderedDict an ordered map as well, not just
    // OrderedDict itself.
    if (qx_obj_is_subclass_fast(type, &qx_type_ordereddict)) {
        d->map.is_ordered = 1;
    }
    return d;
}

qx_obj_t qx_obj_new_dict(size_t n_args) {
    return QX_OBJ_FROM_PTR(dict_new(&qx_type_dict, n_args));
}

// Hands out the live map, not a copy, and makes no check for a fixed one.
qx_map_t* qx_obj_dict_get_map(qx_obj_t self_in) {
    return &native_dict(self_in)->map;
}

size_t qx_obj_dict_len(qx_obj_t self_in) {
    return native_dict(self_in)->map.used;
}

qx_obj_t qx_obj_dict_get(qx_obj_t self_in, qx_obj_t index) {
    qx_map_elem_t* elem = qx_map_lookup(&native_dict(self_in)->map, index, QX_MAP_LOOKUP);
    if (elem == nullptr) {
        // The exception carries the missing key itself as its argument, not a message.
        qx_raise_type_arg(&qx_type_KeyError, index);
    }
    return elem->value;
}

qx_obj_t qx_obj_dict_store(qx_obj_t self_in, qx_obj_t key, qx_obj_t value) {
    qx_obj_dict_t* self = native_dict(self_in);
    qx_ensure_not_fixed(self);
    // The look-up returns the slot of the existing or newly added key, so one assignment serves
    // both replacing and inserting.
    qx_map_lookup(&self->map, key, QX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    return self_in;
}

qx_obj_t qx_obj_dict_delete(qx_obj_t self_in, qx_obj_t key) {
    qx_obj_dict_t* self = native_dict(self_in);
    qx_ensure_not_fixed(self);
    if (qx_map_lookup(&self->map, key, QX_MAP_LOOKUP_REMOVE_IF_FOUND) == nullptr) {
        qx_raise_type_arg(&qx_type_KeyError, key);
    }
    return self_in;
}

// The cursor is the next table index to examine and starts at 0. With alloc 4 and slots 0 and 2
// filled, the calls return slot 0 (cursor 1), slot 2 (cursor 3) and then null (cursor 4). The
// result points into the live table, so it must not be used once the table may have been
// reallocated.
qx_map_elem_t* dict_iter_next(qx_obj_dict_t* dict, size_t* cursor) {
    for (size_t i = *cursor; i < dict->map.alloc; i++) {
        if (qx_map_slot_is_filled(&dict->map, i)) {
            *cursor = i + 1;
            return &dict->map.table[i];
        }
    }
    *cursor = dict->map.alloc;
    return nullptr;
}

// A shallow copy: keys and values are shared with the original. The copy takes its type from the
// native part, and is_fixed is not among the flags carried over.
qx_obj_t qx_obj_dict_copy(qx_obj_t self_in) {
    qx_obj_dict_t* self = native_dict(self_in);
    qx_obj_dict_t* other = qx_obj_malloc<qx_obj_dict_t>(self->base.type);
    qx_map_init(&other->map, 0);
    other->map.alloc = self->map.alloc;
    other->map.used = self->map.used;
    other->map.all_keys_are_qstrs = self->map.all_keys_are_qstrs;
    other->map.is_ordered = self->map.is_ordered;
    if (self->map.alloc > 0) {
        other->map.table = m_new<qx_map_elem_t>(self->map.alloc);
        // With the same alloc, each entry keeps its slot, so the table can be copied whole without
        // hashing a key again.
        memcpy(other->map.table, self->map.table, self->map.alloc * sizeof(qx_map_elem_t));
    }
    return QX_OBJ_FROM_PTR(other);
}

// Methods.

static qx_obj_t dict_clear(qx_obj_t self_in) {
    qx_obj_dict_t* self = native_dict(self_in);
    qx_ensure_not_fixed(self);
    qx_map_clear(&self->map);
    return qx_const_none;
}

static qx_obj_t dict_copy(qx_obj_t self_in) {
    return qx_obj_dict_copy(self_in);
}

// args holds the class, the iterable of keys and optionally the value. All keys get the same value
// object, so changing a mutable value through one key shows under the others.
static qx_obj_t dict_fromkeys(size_t n_args, const qx_obj_t* args) {
    auto* type = static_cast<const qx_obj_type_t*>(QX_OBJ_TO_PTR(args[0]));
    qx_obj_t value = n_args > 2 ? args[2] : qx_const_none;
    qx_obj_t dict;
    if (type->flags & QX_TYPE_FLAG_INSTANCE_TYPE) {
        // A Python subclass: its instances are made by calling the class.
        dict = qx_call_function_0(args[0]);
    } else {
        // The length only presizes the table; an iterable without one, such as a generator, starts
        // at 0 and the map grows as keys arrive.
        qx_obj_t len = qx_obj_len_maybe(args[1]);
        dict = QX_OBJ_FROM_PTR(dict_new(type, len == QX_OBJ_NULL ? 0 : QX_OBJ_SMALL_INT_VALUE(len)));
    }
    qx_obj_iter_buf_t iter_buf;
    qx_obj_t iter = qx_getiter(args[1], &iter_buf);
    for (qx_obj_t key; (key = qx_iternext(iter)) != QX_OBJ_NULL;) {
        // Uses the general subscript operation, since calling a Python class may return something
        // other than a native dict.
        qx_obj_subscr(dict, key, value);
    }
    return dict;
}
static QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_fromkeys_fun_obj, 2, 3, dict_fromkeys);
static QX_DEFINE_CONST_CLASSMETHOD_OBJ(dict_fromkeys_obj, &dict_fromkeys_fun_obj);

enum dict_get_kind_t { DICT_GET, DICT_SETDEFAULT, DICT_POP };

// get, setdefault and pop are a single look-up and differ in its mode and in what a miss does. On
// a miss, get returns the default or None, pop returns the default or raises KeyError, and
// setdefault adds the key.
static qx_obj_t dict_get_helper(size_t n_args, const qx_obj_t* args, dict_get_kind_t kind) {
    qx_obj_dict_t* self = native_dict(args[0]);
    qx_map_lookup_kind_t lookup = QX_MAP_LOOKUP;
    // Only get is allowed on a fixed dict; setdefault is refused there even when the key is
    // already present.
    if (kind != DICT_GET) {
        qx_ensure_not_fixed(self);
        lookup = kind == DICT_POP ? QX_MAP_LOOKUP_REMOVE_IF_FOUND : QX_MAP_LOOKUP_ADD_IF_NOT_FOUND;
    }
    // Null means that no default was passed, which is different from passing None: pop(key, None)
    // returns None for a missing key, while pop(key) raises.
    qx_obj_t deflt = n_args > 2 ? args[2] : QX_OBJ_NULL;
    qx_map_elem_t* elem = qx_map_lookup(&self->map, args[1], lookup);
    if (elem == nullptr) {
        if (deflt != QX_OBJ_NULL) {
            return deflt;
        }
        if (kind == DICT_POP) {
            qx_raise_type_arg(&qx_type_KeyError, args[1]);
        }
        return qx_const_none;
    }
    // A null value marks a slot the look-up has just created, and it must be filled before
    // returning, because null is not a Python value.
    if (elem->value == QX_OBJ_NULL) {  // just added by setdefault
        elem->value = deflt == QX_OBJ_NULL ? qx_const_none : deflt;
    }
    // For pop the entry has already been removed at this point; its value is still read from the
    // slot that the look-up returned.
    return elem->value;
}

static qx_obj_t dict_get(size_t n_args, const qx_obj_t* args) {
    return dict_get_helper(n_args, args, DICT_GET);
}
static qx_obj_t dict_pop(size_t n_args, const qx_obj_t* args) {
    return dict_get_helper(n_args, args, DICT_POP);
}
static qx_obj_t dict_setdefault(size_t n_args, const qx_obj_t* args) {
    return dict_get_helper(n_args, args, DICT_SETDEFAULT);
}

// Takes the newest entry of an ordered map, or the first filled slot of a hashed one.
static qx_obj_t dict_popitem(qx_obj_t self_in) {
    qx_obj_dict_t* self = native_dict(self_in);
    qx_ensure_not_fixed(self);
    if (self->map.used == 0) {
        qx_raise_msg_varg(&qx_type_KeyError, QX_ERROR_TEXT("pop from empty %q"), QX_QSTR_dict);
    }
    qx_map_elem_t* elem;
    if (self->map.is_ordered) {
        // An ordered map keeps its entries packed from slot 0 in insertion order, so the last one
        // is at used - 1.
        elem = &self->map.table[self->map.used - 1];
    } else {
        size_t cursor = 0;
        elem = dict_iter_next(self, &cursor);
    }
    // The pair is copied out first, because the slot is overwritten before the tuple is built.
    qx_obj_t items[2] = {elem->key, elem->value};
    // The key becomes the sentinel, and used is lowered before qx_map_slot_vacated runs, so that
    // the map sees the removal complete.
    elem->key = QX_OBJ_SENTINEL;
    elem->value = QX_OBJ_NULL;
    self->map.used--;
    qx_map_slot_vacated(&self->map);
    return qx_obj_new_tuple(2, items);
}

static qx_obj_t dict_move_to_end(size_t n_args, const qx_obj_t* args, qx_map_t* kwargs) {
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_key, QX_ARG_REQUIRED | QX_ARG_OBJ, QX_ROM_NULL},
        {QX_QSTR_last, QX_ARG_BOOL, qx_arg_default_bool(true)},
    };
    qx_obj_t self_in = args[0];
    // dict shares this method table, so the method can be reached on a plain dict, whose hashed
    // slots have no order to change.
    if (qx_obj_cast_to_native_base(self_in, &qx_type_ordereddict) == QX_OBJ_NULL) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("%q must be of type %q, not %q"), QX_QSTR_self, QX_QSTR_OrderedDict,
                                qx_obj_get_type(self_in)->name);
    }
    qx_arg_val_t vals[QX_ARRAY_SIZE(allowed_args)];
    // self is skipped here, so key and last are the only arguments parsed, by position or by name.
    qx_arg_parse_all(n_args - 1, args + 1, kwargs, QX_ARRAY_SIZE(allowed_args), allowed_args, vals);
    qx_map_t* map = &native_dict(self_in)->map;
    qx_map_elem_t* found = qx_map_lookup(map, vals[0].u_obj, QX_MAP_LOOKUP);
    if (found == nullptr) {
        qx_raise_type_arg(&qx_type_KeyError, vals[0].u_obj);
    }
    size_t i = static_cast<size_t>(found - map->table);
    // Copied out because the memmove below overwrites this slot.
    qx_map_elem_t elem = *found;
    if (vals[1].u_bool) {
        // Closes the gap by shifting the later entries down one slot. With used 4 and i 1, the 4 -
        // 1 - 1 = 2 entries in slots 2 and 3 move to 1 and 2, and the saved entry goes into slot
        // 3. The ranges overlap, hence memmove.
        memmove(&map->table[i], &map->table[i + 1], (map->used - 1 - i) * sizeof(qx_map_elem_t));
        map->table[map->used - 1] = elem;
    } else {
        // The other direction: the i entries before the key shift up one slot, which frees slot 0.
        memmove(&map->table[1], &map->table[0], i * sizeof(qx_map_elem_t));
        map->table[0] = elem;
    }
    return qx_const_none;
}

// Stores every (key, value) pair that iterating other yields.
static void dict_update_from_pairs(qx_obj_t self_in, qx_obj_t other) {
    qx_obj_iter_buf_t iter_buf;
    qx_obj_t iter = qx_getiter(other, &iter_buf);
    for (qx_obj_t item; (item = qx_iternext(iter)) != QX_OBJ_NULL;) {
        // Needs its own buffer, since the outer iterator is still live in iter_buf.
        qx_obj_iter_buf_t pair_buf;
        qx_obj_t pair = qx_getiter(item, &pair_buf);
        qx_obj_t key = qx_iternext(pair);
        // A pair that has already ended is not asked for a second item.
        qx_obj_t value = key == QX_OBJ_NULL ? QX_OBJ_NULL : qx_iternext(pair);
        // Exactly two items are accepted: one item leaves value null, and a third is caught by the
        // extra step. Pairs stored before the bad one stay in the dict.
        if (value == QX_OBJ_NULL || qx_iternext(pair) != QX_OBJ_NULL) {
            qx_raise_msg(&qx_type_ValueError, QX_ERROR_TEXT("dict update sequence has wrong length"));
        }
        qx_obj_dict_store(self_in, key, value);
    }
}

static qx_obj_t dict_update(size_t n_args, const qx_obj_t* args, qx_map_t* kwargs) {
    // Keywords are passed as 0 because they are entries to store, not options to be counted.
    qx_arg_check_num(n_args, 0, 1, 2, false);
    qx_obj_t self_in = args[0];
    // Checked up front, so a fixed dict is refused even when there is nothing to store.
    qx_ensure_not_fixed(native_dict(self_in));
    if (n_args == 2) {
        // A dict of a derived class is copied from its native part, like any dict.
        qx_obj_t other = qx_obj_native_value(args[1]);
        if (qx_obj_is_dict_or_ordereddict(other)) {
            // Updating a dict from itself changes nothing.
            auto* src = static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(other));
            size_t cursor = 0;
            // The identity test stops the loop before the first step when source and target are
            // the same native dict, so no table is walked while it is being stored into.
            for (qx_map_elem_t* e; src != native_dict(self_in) && (e = dict_iter_next(src, &cursor)) != nullptr;) {
                qx_obj_dict_store(self_in, e->key, e->value);
            }
        } else {
            dict_update_from_pairs(self_in, other);
        }
    }
    // Keywords are stored last, so they win over equal keys from the positional argument. kwargs
    // is null when the | and |= operators call this.
    for (size_t i = 0; kwargs != nullptr && i < kwargs->alloc; i++) {
        if (qx_map_slot_is_filled(kwargs, i)) {
            qx_obj_dict_store(self_in, kwargs->table[i].key, kwargs->table[i].value);
        }
    }
    return qx_const_none;
}

static qx_obj_t dict_view_new(qx_obj_t dict, qx_dict_view_kind_t kind) {
    qx_obj_dict_view_t* o = qx_obj_malloc<qx_obj_dict_view_t>(&qx_type_dict_view);
    // Kept as given, possibly an instance of a derived class, so users of the view go through
    // native_dict.
    o->dict = dict;
    o->kind = kind;
    return QX_OBJ_FROM_PTR(o);
}

static qx_obj_t dict_items(qx_obj_t self_in) {
    return dict_view_new(self_in, QX_DICT_VIEW_ITEMS);
}
static qx_obj_t dict_keys(qx_obj_t self_in) {
    return dict_view_new(self_in, QX_DICT_VIEW_KEYS);
}
static qx_obj_t dict_values(qx_obj_t self_in) {
    return dict_view_new(self_in, QX_DICT_VIEW_VALUES);
}

// Iteration: {type, kind, dict, cursor} in the lent buffer.

struct qx_obj_dict_view_it_t {
    qx_obj_base_t base;
    qx_dict_view_kind_t kind;
    qx_obj_t dict;
    size_t cur;
};
// The iterator is built inside the caller's buffer; a larger struct would write past its end.
static_assert(sizeof(qx_obj_dict_view_it_t) <= sizeof(qx_obj_iter_buf_t));

// Looks the map up anew on every step, so it follows a table that has been reallocated since the
// last one. Items are returned as a new tuple each time, keys and values as the objects
// themselves.
static qx_obj_t dict_view_it_iternext(qx_obj_t self_in) {
    auto* self = static_cast<qx_obj_dict_view_it_t*>(QX_OBJ_TO_PTR(self_in));
    qx_map_elem_t* e = dict_iter_next(native_dict(self->dict), &self->cur);
    if (e == nullptr) {
        return QX_OBJ_NULL;
    }
    switch (self->kind) {
        case QX_DICT_VIEW_KEYS:
            return e->key;
        case QX_DICT_VIEW_VALUES:
            return e->value;
        default: {
            qx_obj_t items[2] = {e->key, e->value};
            return qx_obj_new_tuple(2, items);
        }
    }
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_dict_view_it, QX_QSTR_iterator, QX_TYPE_FLAG_ITER_IS_ITERNEXT,
                         QX_SLOT_ITER_ITERNEXT(dict_view_it_iternext));

// Nothing is allocated: the returned object is the buffer itself, so it must not outlive the
// buffer.
static qx_obj_t dict_iter_init(qx_obj_iter_buf_t* iter_buf, qx_obj_t dict, qx_dict_view_kind_t kind) {
    auto* o = reinterpret_cast<qx_obj_dict_view_it_t*>(iter_buf);
    o->base.type = &qx_type_dict_view_it;
    o->kind = kind;
    o->dict = dict;
    o->cur = 0;
    return QX_OBJ_FROM_PTR(o);
}

static qx_obj_t dict_getiter(qx_obj_t self_in, qx_obj_iter_buf_t* iter_buf) {
    return dict_iter_init(iter_buf, self_in, QX_DICT_VIEW_KEYS);
}

// Views.

static qx_obj_t dict_view_getiter(qx_obj_t self_in, qx_obj_iter_buf_t* iter_buf) {
    auto* self = static_cast<qx_obj_dict_view_t*>(QX_OBJ_TO_PTR(self_in));
    return dict_iter_init(iter_buf, self->dict, self->kind);
}

// Indexed by the view's kind in dict_view_print, so the order must match the numeric values of
// qx_dict_view_kind_t.
static constexpr qstr qx_dict_view_names[] = {QX_QSTR_dict_items, QX_QSTR_dict_keys, QX_QSTR_dict_values};

// Items are printed as repr whatever kind was asked for, so a view of the keys 'a' and 'b' prints
// as dict_keys(['a', 'b']).
static void dict_view_print(const qx_print_t* print, qx_obj_t self_in, qx_print_kind_t kind) {
    (void)kind;
    auto* self = static_cast<qx_obj_dict_view_t*>(QX_OBJ_TO_PTR(self_in));
    qx_printf(print, "%q([", qx_dict_view_names[self->kind]);
    qx_obj_iter_buf_t iter_buf;
    qx_obj_t iter = dict_view_getiter(self_in, &iter_buf);
    bool first = true;
    // Calls the step function directly, since the iterator was made just above and its type is
    // known.
    for (qx_obj_t item; (item = dict_view_it_iternext(iter)) != QX_OBJ_NULL; first = false) {
        if (!first) {
            qx_print_str(print, ", ");
        }
        qx_obj_print_helper(print, item, PRINT_REPR);
    }
    qx_print_str(print, "])");
}

static qx_obj_t dict_view_unary_op(qx_unary_op_t op, qx_obj_t self_in) {
    auto* self = static_cast<qx_obj_dict_view_t*>(QX_OBJ_TO_PTR(self_in));
    size_t used = native_dict(self->dict)->map.used;
    switch (op) {
        case QX_UNARY_OP_BOOL:
            return qx_obj_new_bool(used != 0);
        case QX_UNARY_OP_LEN:
            return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(used));
        case QX_UNARY_OP_HASH:
            // Only a values view has a hash, taken from its own object word and so from its
            // identity, not its contents. Keys and items views return null, meaning not supported.
            if (self->kind == QX_DICT_VIEW_VALUES) {
                return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(qx_obj_word(self_in)));
            }
            return QX_OBJ_NULL;
        default:
            return QX_OBJ_NULL;
    }
}

static qx_obj_t dict_view_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    auto* self = static_cast<qx_obj_dict_view_t*>(QX_OBJ_TO_PTR(lhs));
    // Only membership in a keys view is handled here, with one map look-up instead of a walk; null
    // reports any other operation or view kind as not handled.
    if (op != QX_BINARY_OP_CONTAINS || self->kind != QX_DICT_VIEW_KEYS) {
        return QX_OBJ_NULL;
    }
    return qx_obj_new_bool(qx_map_lookup(&native_dict(self->dict)->map, rhs, QX_MAP_LOOKUP) != nullptr);
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_dict_view, QX_QSTR_dict_view, 0, QX_SLOT(print, dict_view_print),
                         QX_SLOT(unary_op, dict_view_unary_op), QX_SLOT(binary_op, dict_view_binary_op),
                         QX_SLOT_ITER_GETITER(dict_view_getiter));

// Slots of dict and OrderedDict.

static qx_obj_t qx_obj_dict_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_arg_check_num(n_args, 0, 0, 1, false);  // counted here, so the message counts what the caller gave
    // Starts empty and takes its contents through dict_update, so the constructor accepts the same
    // sources as update does.
    qx_obj_t dict = QX_OBJ_FROM_PTR(dict_new(type, 0));
    if (n_args > 0 || n_kw > 0) {
        qx_obj_t pos[2] = {dict, n_args > 0 ? args[0] : QX_OBJ_NULL};
        qx_map_t kwargs;
        // Keyword arguments follow the positional ones as key, value, key, value, which is the
        // layout of a map table, so they are used in place. With n_args 1 and n_kw 2, args[1] to
        // args[4] form two entries.
        qx_map_init_fixed_table(&kwargs, n_kw, reinterpret_cast<const qx_rom_map_elem_t*>(args + n_args));
        // The count is one higher because the new dict itself takes the place of self in pos[0].
        dict_update(n_args + 1, pos, &kwargs);
    }
    return dict;
}

// A str is either an interned qstr or a heap object, and both have to be recognised.
static bool is_str(qx_obj_t o) {
    return qx_obj_is_qstr(o) || qx_obj_is_type(o, &qx_type_str);
}

static void dict_print(const qx_print_t* print, qx_obj_t self_in, qx_print_kind_t kind) {
    qx_obj_dict_t* self = native_dict(self_in);
    const char* item_sep = ", ";
    const char* key_sep = ": ";
    bool json = kind == PRINT_JSON;
    // Types other than plain dict show their name around the braces, as in OrderedDict({'a': 1});
    // JSON has no such form.
    bool wrap = !json && self->base.type != &qx_type_dict;
    if (json) {
        // Valid only for JSON output, whose printer is a qx_print_ext_t with the separators behind
        // its base.
        auto* ext = reinterpret_cast<const qx_print_ext_t*>(print);
        item_sep = ext->item_separator;
        key_sep = ext->key_separator;
    } else {
        // Keys and values inside a container print as repr even when the dict itself is printed as
        // str.
        kind = PRINT_REPR;
    }
    if (wrap) {
        qx_printf(print, "%q(", self->base.type->name);
    }
    qx_print_str(print, "{");
    size_t cursor = 0;
    bool first = true;
    for (qx_map_elem_t* e; (e = dict_iter_next(self, &cursor)) != nullptr; first = false) {
        qx_obj_t key = e->key;
        qx_obj_t value = e->value;
        if (!first) {
            qx_print_str(print, item_sep);
        }
        // JSON object keys must be strings, so a key such as 1 is put in quotes and becomes "1". A
        // str key gets its quotes from its own printer.
        bool quote = json && !is_str(key);
        if (quote) {
            qx_print_str(print, "\"");
        }
        qx_obj_print_helper(print, key, kind);
        if (quote) {
            qx_print_str(print, "\"");
        }
        qx_print_str(print, key_sep);
        qx_obj_print_helper(print, value, kind);
    }
    qx_print_str(print, "}");
    if (wrap) {
        qx_print_str(print, ")");
    }
}

static qx_obj_t dict_unary_op(qx_unary_op_t op, qx_obj_t self_in) {
    qx_obj_dict_t* self = native_dict(self_in);
    switch (op) {
        case QX_UNARY_OP_BOOL:
            return qx_obj_new_bool(self->map.used != 0);
        case QX_UNARY_OP_LEN:
            return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(self->map.used));
        default:
            return QX_OBJ_NULL;
    }
}

// Walks both dicts in step, so the same pairs in a different order compare unequal.
static bool ordered_dicts_equal(qx_obj_dict_t* a, qx_obj_dict_t* b) {
    if (a->map.used != b->map.used) {
        return false;
    }
    size_t ca = 0;
    size_t cb = 0;
    for (;;) {
        qx_map_elem_t* ea = dict_iter_next(a, &ca);
        qx_map_elem_t* eb = dict_iter_next(b, &cb);
        if (ea == nullptr || eb == nullptr) {
            // Equal only if both walks ended together, that is, both pointers are null.
            return ea == eb;
        }
        // Both values are read before the keys are compared, because a key's own equality method
        // may change either dict.
        qx_obj_t va = ea->value;
        qx_obj_t vb = eb->value;
        if (!qx_obj_equal(ea->key, eb->key) || !qx_obj_equal(va, vb)) {
            return false;
        }
    }
}

// The order is ignored. With equal counts it is enough to find each key of a in b with an equal
// value, since b then has no room for a further key.
static bool dicts_equal(qx_obj_dict_t* a, qx_obj_dict_t* b) {
    if (a->map.used != b->map.used) {
        return false;
    }
    size_t cursor = 0;
    for (qx_map_elem_t* e; (e = dict_iter_next(a, &cursor)) != nullptr;) {
        // Read before the look-up, which may call the key's equality method.
        qx_obj_t value = e->value;
        qx_map_elem_t* other = qx_map_lookup(&b->map, e->key, QX_MAP_LOOKUP);
        if (other == nullptr || !qx_obj_equal(value, other->value)) {
            return false;
        }
    }
    return true;
}

static qx_obj_t dict_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    qx_obj_dict_t* self = native_dict(lhs);
    switch (op) {
        case QX_BINARY_OP_CONTAINS:
            return qx_obj_new_bool(qx_map_lookup(&self->map, rhs, QX_MAP_LOOKUP) != nullptr);
        case QX_BINARY_OP_EQUAL: {
            // Values compare through the runtime: dicts holding each other recurse here.
            qx_cstack_check();
            // The order counts only when both sides are OrderedDicts; an OrderedDict on the left
            // of a plain dict is compared without regard to order.
            if (self->base.type == &qx_type_ordereddict && qx_obj_is_type(rhs, &qx_type_ordereddict)) {
                return qx_obj_new_bool(ordered_dicts_equal(self, native_dict(rhs)));
            }
            if (!qx_obj_is_type(rhs, &qx_type_dict)) {
                return qx_const_false;
            }
            return qx_obj_new_bool(dicts_equal(self, native_dict(rhs)));
        }
        case QX_BINARY_OP_OR:
        case QX_BINARY_OP_INPLACE_OR: {
            // | works on a copy and leaves the left side alone, while |= updates the left side
            // itself and returns it. The right side may be whatever dict_update takes, including
            // an iterable of pairs, and its values win for keys found in both.
            qx_obj_t args[2] = {op == QX_BINARY_OP_OR ? qx_obj_dict_copy(lhs) : lhs, rhs};
            dict_update(2, args, nullptr);
            return args[0];
        }
        default:
            return QX_OBJ_NULL;
    }
}

// The value selects the operation: the sentinel loads, null deletes and anything else stores. A
// load or deletion of a missing key raises KeyError.
static qx_obj_t dict_subscr(qx_obj_t self_in, qx_obj_t index, qx_obj_t value) {
    if (value == QX_OBJ_SENTINEL) {
        return qx_obj_dict_get(self_in, index);
    }
    if (value == QX_OBJ_NULL) {
        qx_obj_dict_delete(self_in, index);
    } else {
        qx_obj_dict_store(self_in, index, value);
    }
    return qx_const_none;
}

static QX_DEFINE_CONST_FUN_OBJ_1(dict_clear_obj, dict_clear);
static QX_DEFINE_CONST_FUN_OBJ_1(dict_copy_obj, dict_copy);
static QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_get_obj, 2, 3, dict_get);
static QX_DEFINE_CONST_FUN_OBJ_1(dict_items_obj, dict_items);
static QX_DEFINE_CONST_FUN_OBJ_1(dict_keys_obj, dict_keys);
// Only self is required by the count; a missing key argument is reported by the argument parser
// inside the method.
static QX_DEFINE_CONST_FUN_OBJ_KW(dict_move_to_end_obj, 1, dict_move_to_end);
static QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_pop_obj, 2, 3, dict_pop);
static QX_DEFINE_CONST_FUN_OBJ_1(dict_popitem_obj, dict_popitem);
static QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_setdefault_obj, 2, 3, dict_setdefault);
static QX_DEFINE_CONST_FUN_OBJ_KW(dict_update_obj, 1, dict_update);
static QX_DEFINE_CONST_FUN_OBJ_1(dict_values_obj, dict_values);

// Serves both dict and OrderedDict, so a method that suits only one of them has to check its self,
// as move_to_end does.
static const qx_rom_map_elem_t dict_locals_dict_table[] = {
    {QX_ROM_QSTR(QX_QSTR_clear), QX_ROM_PTR(&dict_clear_obj)},
    {QX_ROM_QSTR(QX_QSTR_copy), QX_ROM_PTR(&dict_copy_obj)},
    {QX_ROM_QSTR(QX_QSTR_fromkeys), QX_ROM_PTR(&dict_fromkeys_obj)},
    {QX_ROM_QSTR(QX_QSTR_get), QX_ROM_PTR(&dict_get_obj)},
    {QX_ROM_QSTR(QX_QSTR_items), QX_ROM_PTR(&dict_items_obj)},
    {QX_ROM_QSTR(QX_QSTR_keys), QX_ROM_PTR(&dict_keys_obj)},
    {QX_ROM_QSTR(QX_QSTR_move_to_end), QX_ROM_PTR(&dict_move_to_end_obj)},
    {QX_ROM_QSTR(QX_QSTR_pop), QX_ROM_PTR(&dict_pop_obj)},
    {QX_ROM_QSTR(QX_QSTR_popitem), QX_ROM_PTR(&dict_popitem_obj)},
    {QX_ROM_QSTR(QX_QSTR_setdefault), QX_ROM_PTR(&dict_setdefault_obj)},
    {QX_ROM_QSTR(QX_QSTR_update), QX_ROM_PTR(&dict_update_obj)},
    {QX_ROM_QSTR(QX_QSTR_values), QX_ROM_PTR(&dict_values_obj)},
    {QX_ROM_QSTR(QX_QSTR___getitem__), QX_ROM_PTR(&qx_op_getitem_obj)},
    {QX_ROM_QSTR(QX_QSTR___setitem__), QX_ROM_PTR(&qx_op_setitem_obj)},
    {QX_ROM_QSTR(QX_QSTR___delitem__), QX_ROM_PTR(&qx_op_delitem_obj)},
};
static QX_DEFINE_CONST_DICT(dict_locals_dict, dict_locals_dict_table);

// make_new must stay the same function in this type and in OrderedDict, because
// qx_obj_is_dict_or_ordereddict recognises both by it.
QX_DEFINE_CONST_OBJ_TYPE(qx_type_dict, QX_QSTR_dict, QX_TYPE_FLAG_PRINT_JSON, QX_SLOT(make_new, qx_obj_dict_make_new),
                         QX_SLOT(print, dict_print), QX_SLOT(unary_op, dict_unary_op),
                         QX_SLOT(binary_op, dict_binary_op), QX_SLOT(subscr, dict_subscr),
                         QX_SLOT_ITER_GETITER(dict_getiter), QX_SLOT(locals_dict, &dict_locals_dict));

// Has the same slots as dict, with dict as its parent. The ordered behaviour comes from the flag
// that dict_new sets on the map when it sees this type.
QX_DEFINE_CONST_OBJ_TYPE(qx_type_ordereddict, QX_QSTR_OrderedDict, QX_TYPE_FLAG_PRINT_JSON,
                         QX_SLOT(make_new, qx_obj_dict_make_new), QX_SLOT(print, dict_print),
                         QX_SLOT(unary_op, dict_unary_op), QX_SLOT(binary_op, dict_binary_op),
                         QX_SLOT(subscr, dict_subscr), QX_SLOT_ITER_GETITER(dict_getiter),
                         QX_SLOT(parent, &qx_type_dict), QX_SLOT(locals_dict, &dict_locals_dict));
