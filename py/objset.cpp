/*
 * set and frozenset. Both types share the slots; frozenset's locals leave out
 * the mutating methods and its type carries flag 0x0008 so that it compares
 * equal to a set. Walks over a table that call user code (equality and hash
 * of the items) re-read the table at every step, so a set that changes
 * meanwhile is never read past its current table.
 */
#include "py/objset.h"

#include <cstring>

#include "py/misc.h"
#include "py/nlr.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objpolyiter.h"
#include "py/objtype.h"
#include "py/qstr.h"
#include "supervisor/shared/translate/translate.h"

// Implements the methods and operators of both set types on top of qx_set_t, where the mode given
// to qx_set_lookup decides whether an item is found, added, removed or toggled. Methods reach the
// native table through as_set, and set_binary_op sends the operators to the same functions.
// Operands that may be any iterable are read through the runtime's iterator protocol, while walks
// over a set's own table use set_next and a cursor. Union and the two differences change a copy of
// the left operand; intersection fills an empty set instead.
static bool is_set_or_frozenset(qx_const_obj_t o) {
    return qx_obj_is_type(o, &qx_type_set) || qx_obj_is_type(o, &qx_type_frozenset);
}

// Methods receive an instance of a derived class itself; they work on its native set.
static qx_obj_set_t* as_set(qx_obj_t o) {
    static const qx_obj_type_t* const set_types[] = {&qx_type_set, &qx_type_frozenset};
    // A null answer means that o does not derive from this type, so the other one is tried.
    for (const qx_obj_type_t* type : set_types) {
        qx_obj_t native = qx_obj_cast_to_native_base(o, type);
        if (native != QX_OBJ_NULL) {
            return static_cast<qx_obj_set_t*>(QX_OBJ_TO_PTR(native));
        }
    }
    return static_cast<qx_obj_set_t*>(QX_OBJ_TO_PTR(o));
}

static qx_obj_set_t* set_new(const qx_obj_type_t* type, size_t n) {
    qx_obj_set_t* s = qx_obj_malloc<qx_obj_set_t>(type);
    qx_set_init(&s->set, n);
    return s;
}

// Does not look at which of the two types it is given: the constructor fills a new frozenset
// through here as well. Keeping a finished frozenset unchanged is therefore up to the callers. An
// equal item already present is not added again.
void qx_obj_set_store(qx_obj_t self_in, qx_obj_t item) {
    qx_set_lookup(&as_set(self_in)->set, item, QX_MAP_LOOKUP_ADD_IF_NOT_FOUND);
}

// The iterator may live in iter_buf on this stack frame, so it must not be kept after the return.
// Nothing is rolled back: if the iterator or the hashing of an item raises, the items added before
// that stay in the set.
static void set_update_int(qx_obj_t self_in, qx_obj_t iterable) {
    qx_obj_iter_buf_t iter_buf;
    qx_obj_t iter = qx_getiter(iterable, &iter_buf);
    for (qx_obj_t item; (item = qx_iternext(iter)) != QX_OBJ_NULL;) {
        qx_obj_set_store(self_in, item);
    }
}

// n_args sizes the table before anything is stored. Duplicates collapse on the way in: the items
// 1, 1, 2 ask for room for three and leave a set of two.
qx_obj_t qx_obj_new_set(size_t n_args, const qx_obj_t* items) {
    qx_obj_set_t* s = set_new(&qx_type_set, n_args);
    for (size_t i = 0; i < n_args; i++) {
        qx_obj_set_store(QX_OBJ_FROM_PTR(s), items[i]);
    }
    return QX_OBJ_FROM_PTR(s);
}

// Serves both types, since the new object takes whatever type is passed in. Without an argument
// the set stays empty; otherwise the argument is iterated, even when it is already a set.
// as_set_maybe_temp also calls this directly to turn an iterable into a set.
static qx_obj_t set_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_arg_check_num(n_args, n_kw, 0, 1, false);
    qx_obj_t set = QX_OBJ_FROM_PTR(set_new(type, 0));
    if (n_args == 1) {
        set_update_int(set, args[0]);
    }
    return set;
}

// The next filled slot at or after *cursor, read from the table as it is now.
static qx_obj_t set_next(qx_obj_set_t* self, size_t* cursor) {
    // The cursor is a slot index, not an item count. With slots 1 and 3 filled out of 4, a cursor
    // of 0 yields slot 1 and becomes 2, then yields slot 3 and becomes 4, and the next call
    // answers null. The bound is read from alloc on each pass because the table may have been
    // replaced since the last call.
    for (size_t i = *cursor; i < self->set.alloc; i++) {
        if (qx_set_slot_is_filled(&self->set, i)) {
            *cursor = i + 1;
            return self->set.table[i];
        }
    }
    *cursor = self->set.alloc;
    return QX_OBJ_NULL;
}

static qx_obj_t set_it_iternext(qx_obj_t self_in) {
    auto* it = static_cast<qx_obj_polymorph_iter_t*>(QX_OBJ_TO_PTR(self_in));
    // The native set is looked up again at each step because obj holds the object as set_getiter
    // received it, possibly an instance of a derived class.
    return set_next(as_set(it->obj), &it->cur);
}

// Stores the set object and not its table, so a table replaced between two steps is picked up by
// set_next.
static qx_obj_t set_getiter(qx_obj_t set_in, qx_obj_iter_buf_t* iter_buf) {
    return qx_obj_polymorph_iter_init(iter_buf, set_it_iternext, set_in, 0);
}

static qx_obj_t set_copy(qx_obj_t self_in) {
    qx_obj_set_t* self = as_set(self_in);
    // The type comes from the native set, so copying a frozenset gives a frozenset. Union and both
    // differences get the type of their result from here.
    qx_obj_set_t* other = qx_obj_malloc<qx_obj_set_t>(self->base.type);
    // The copy gets the same number of slots, so each item can keep its slot and no hash or
    // equality code runs. With a different size the raw copy below would leave items where a
    // lookup does not expect them.
    qx_set_init(&other->set, self->set.alloc);
    other->set.used = self->set.used;
    // An empty set may have no table at all, and memcpy must not be given a null pointer.
    if (self->set.alloc > 0) {
        memcpy(other->set.table, self->set.table, self->set.alloc * sizeof(qx_obj_t));
    }
    return QX_OBJ_FROM_PTR(other);
}

static qx_obj_t set_add(qx_obj_t self_in, qx_obj_t item) {
    qx_obj_set_store(self_in, item);
    return qx_const_none;
}

static qx_obj_t set_clear(qx_obj_t self_in) {
    qx_set_clear(&as_set(self_in)->set);
    return qx_const_none;
}

static qx_obj_t set_discard(qx_obj_t self_in, qx_obj_t item) {
    qx_set_lookup(&as_set(self_in)->set, item, QX_MAP_LOOKUP_REMOVE_IF_FOUND);
    return qx_const_none;
}

static qx_obj_t set_remove(qx_obj_t self_in, qx_obj_t item) {
    // The lookup answers null when there was nothing to remove. This test is the only difference
    // from set_discard, which ignores that answer.
    if (qx_set_lookup(&as_set(self_in)->set, item, QX_MAP_LOOKUP_REMOVE_IF_FOUND) == QX_OBJ_NULL) {
        qx_raise_type_arg(&qx_type_KeyError, item);
    }
    return qx_const_none;
}

static qx_obj_t set_pop(qx_obj_t self_in) {
    qx_obj_t item = qx_set_remove_first(&as_set(self_in)->set);
    // Null from the table means that it held no item, which Python reports as a KeyError.
    if (item == QX_OBJ_NULL) {
        qx_raise_msg_varg(&qx_type_KeyError, QX_ERROR_TEXT("pop from empty %q"), QX_QSTR_set);
    }
    return item;
}

static qx_obj_t set_update(size_t n_args, const qx_obj_t* args) {
    // args[0] is the set itself, so the operands start at 1; with none given the set is left as it
    // is.
    for (size_t i = 1; i < n_args; i++) {
        set_update_int(args[0], args[i]);
    }
    return qx_const_none;
}

// The left operand decides the type of the result. As a method this takes any iterable; the |
// operator has already refused operands that are not sets.
static qx_obj_t set_union(qx_obj_t self_in, qx_obj_t other) {
    qx_obj_t self = set_copy(self_in);
    set_update_int(self, other);
    return self;
}

// Items of other that are missing from the set are skipped silently. The caller deals with other
// being the very set that is changed.
static void set_remove_all(qx_obj_t self_in, qx_obj_t other) {
    qx_obj_iter_buf_t iter_buf;
    qx_obj_t iter = qx_getiter(other, &iter_buf);
    for (qx_obj_t item; (item = qx_iternext(iter)) != QX_OBJ_NULL;) {
        set_discard(self_in, item);
    }
}

// update selects whether args[0] itself or a copy of it is reduced, one operand after the other.
// For {1, 2, 3} with the operands [1] and [3], self goes from {1, 2, 3} to {2, 3} and then {2}.
static qx_obj_t set_diff_int(size_t n_args, const qx_obj_t* args, bool update) {
    qx_obj_t self = update ? args[0] : set_copy(args[0]);
    for (size_t i = 1; i < n_args; i++) {
        // Subtracting a set from itself leaves nothing, and clearing avoids removing items from a
        // table while it is being walked. The comparison is with args[0] because self may already
        // be a copy.
        if (args[i] == args[0]) {
            set_clear(self);
        } else {
            set_remove_all(self, args[i]);
        }
    }
    return self;
}

static qx_obj_t set_diff(size_t n_args, const qx_obj_t* args) {
    return set_diff_int(n_args, args, false);
}

static qx_obj_t set_diff_update(size_t n_args, const qx_obj_t* args) {
    set_diff_int(n_args, args, true);
    return qx_const_none;
}

// Walks other and looks each item up in self, so other can be any iterable. For {1, 2, 3} and [2,
// 3, 4], 2 and 3 are stored in out and 4 is not found. With update the answer is None, otherwise
// the resulting set.
static qx_obj_t set_intersect_int(qx_obj_t self_in, qx_obj_t other, bool update) {
    // A set intersected with itself is unchanged, so the in-place form has nothing to do and the
    // other form needs only a copy.
    if (self_in == other) {
        return update ? qx_const_none : set_copy(self_in);
    }
    qx_obj_set_t* self = as_set(self_in);
    qx_obj_set_t* out = set_new(&qx_type_set, 0);
    qx_obj_iter_buf_t iter_buf;
    qx_obj_t iter = qx_getiter(other, &iter_buf);
    for (qx_obj_t item; (item = qx_iternext(iter)) != QX_OBJ_NULL;) {
        if (qx_set_lookup(&self->set, item, QX_MAP_LOOKUP) != QX_OBJ_NULL) {
            qx_obj_set_store(QX_OBJ_FROM_PTR(out), item);
        }
    }
    // Up to here self has only been read, so an exception raised while walking other leaves it as
    // it was.
    if (!update) {
        return QX_OBJ_FROM_PTR(out);
    }
    // The old table is freed first, because the assignment below overwrites the only pointer to it
    // held here.
    m_free(self->set.table);
    self->set = out->set;
    // The table now belongs to self. Emptying out keeps two set objects from owning the same
    // table.
    out->set = qx_set_t{0, 0, nullptr};
    return qx_const_none;
}

static qx_obj_t set_intersect(qx_obj_t self_in, qx_obj_t other) {
    return set_intersect_int(self_in, other, false);
}

static qx_obj_t set_intersect_update(qx_obj_t self_in, qx_obj_t other) {
    return set_intersect_int(self_in, other, true);
}

// Stops at the first shared item, so an iterator passed as other may be left partly consumed. An
// empty other is disjoint from every set.
static qx_obj_t set_isdisjoint(qx_obj_t self_in, qx_obj_t other) {
    qx_obj_iter_buf_t iter_buf;
    qx_obj_t iter = qx_getiter(other, &iter_buf);
    for (qx_obj_t item; (item = qx_iternext(iter)) != QX_OBJ_NULL;) {
        if (qx_set_lookup(&as_set(self_in)->set, item, QX_MAP_LOOKUP) != QX_OBJ_NULL) {
            return qx_const_false;
        }
    }
    return qx_const_true;
}

// A set or frozenset as it is, anything else as a temporary set (owned says which).
static qx_obj_set_t* as_set_maybe_temp(qx_obj_t o, bool* owned) {
    *owned = !is_set_or_frozenset(o);
    // The address of o serves as an argument array of length one for the constructor.
    return as_set(*owned ? set_make_new(&qx_type_set, 1, 0, &o) : o);
}

// Only a temporary may be emptied here; without the flag this would clear the caller's own
// operand.
static void release_temp(qx_obj_set_t* s, bool owned) {
    if (owned) {
        qx_set_clear(&s->set);
    }
}

// Tests whether each item of a is found in b. Either operand may be any iterable, since
// as_set_maybe_temp converts what is not a set. An empty a is a subset of everything, and a proper
// one unless b is empty too.
static bool set_issubset_internal(qx_obj_t a_in, qx_obj_t b_in, bool proper) {
    bool a_owned;
    bool b_owned;
    qx_obj_set_t* a = as_set_maybe_temp(a_in, &a_owned);
    qx_obj_set_t* b = as_set_maybe_temp(b_in, &b_owned);
    // A subset with as many items as b is equal to b, so equal counts rule out a proper subset
    // without a walk: {1, 2} < {1, 2} is false at once. Different counts prove nothing yet, and
    // the loop decides.
    bool result = !(proper && a->set.used == b->set.used);
    size_t cursor = 0;
    // result is tested before the next item is fetched, so the first missing item ends the walk
    // and control still reaches the releases below.
    for (qx_obj_t item; result && (item = set_next(a, &cursor)) != QX_OBJ_NULL;) {
        result = qx_set_lookup(&b->set, item, QX_MAP_LOOKUP) != QX_OBJ_NULL;
    }
    release_temp(a, a_owned);
    release_temp(b, b_owned);
    return result;
}

static qx_obj_t set_issubset(qx_obj_t self_in, qx_obj_t other) {
    return qx_obj_new_bool(set_issubset_internal(self_in, other, false));
}

// One set contains another exactly when the other is its subset, so the same test runs with the
// operands swapped.
static qx_obj_t set_issuperset(qx_obj_t self_in, qx_obj_t other) {
    return qx_obj_new_bool(set_issubset_internal(other, self_in, false));
}

// Items are unique, so equal counts plus a one-way subset test prove equality. {1, 2} and {1, 3}
// pass the count and fail on 2. Reading the count of other needs a real set there, which
// set_binary_op checks before calling.
static qx_obj_t set_equal(qx_obj_t self_in, qx_obj_t other) {
    if (as_set(self_in)->set.used != as_set(other)->set.used) {
        return qx_const_false;
    }
    return qx_obj_new_bool(set_issubset_internal(self_in, other, false));
}

static qx_obj_t set_symmetric_difference_update(qx_obj_t self_in, qx_obj_t other) {
    qx_obj_iter_buf_t iter_buf;
    qx_obj_t iter = qx_getiter(other, &iter_buf);
    for (qx_obj_t item; (item = qx_iternext(iter)) != QX_OBJ_NULL;) {
        // Toggles the item in one lookup: {1, 2} with {2, 3} loses 2 and gains 3, giving {1, 3}.
        qx_set_lookup(&as_set(self_in)->set, item, QX_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND);
    }
    return qx_const_none;
}

static qx_obj_t set_symmetric_difference(qx_obj_t self_in, qx_obj_t other) {
    qx_obj_t self = set_copy(self_in);
    set_symmetric_difference_update(self, other);
    return self;
}

// Slots.

static void set_print(const qx_print_t* print, qx_obj_t self_in, qx_print_kind_t kind) {
    (void)kind;
    qx_obj_set_t* self = as_set(self_in);
    bool frozen = self->base.type == &qx_type_frozenset;
    // Empty sets are printed as a constructor call, because {} is an empty dict in Python.
    if (self->set.used == 0) {
        qx_print_str(print, frozen ? "frozenset()" : "set()");
        return;
    }
    if (frozen) {
        qx_print_str(print, "frozenset(");
    }
    qx_print_str(print, "{");
    size_t cursor = 0;
    bool first = true;
    // Printing an item can run Python code that changes the set, so the walk goes through set_next
    // rather than over a saved table pointer.
    for (qx_obj_t item; (item = set_next(self, &cursor)) != QX_OBJ_NULL; first = false) {
        if (!first) {
            qx_print_str(print, ", ");
        }
        // Items are printed in their repr form, so strings appear in quotes.
        qx_obj_print_helper(print, item, PRINT_REPR);
    }
    qx_print_str(print, "}");
    if (frozen) {
        qx_print_str(print, ")");
    }
}

// Adds up the item hashes, because equal sets may hold their items in a different slot order and
// must still hash alike. Hashes of 5 and 9 add 14 to the starting value in either order. The sum
// is unsigned so that it wraps on overflow, which signed arithmetic must not do.
static qx_obj_t frozenset_hash(qx_obj_set_t* self) {
    qx_cstack_check();  // items hash through the runtime: nested frozensets recurse here
    qx_uint_t hash = reinterpret_cast<qx_uint_t>(&qx_type_frozenset);
    size_t cursor = 0;
    for (qx_obj_t item; (item = set_next(self, &cursor)) != QX_OBJ_NULL;) {
        hash += static_cast<qx_uint_t>(QX_OBJ_SMALL_INT_VALUE(qx_unary_op(QX_UNARY_OP_HASH, item)));
    }
    return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(hash));
}

static qx_obj_t set_unary_op(qx_unary_op_t op, qx_obj_t self_in) {
    qx_obj_set_t* self = as_set(self_in);
    switch (op) {
        case QX_UNARY_OP_BOOL:
            return qx_obj_new_bool(self->set.used != 0);
        case QX_UNARY_OP_LEN:
            return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(self->set.used));
        case QX_UNARY_OP_HASH:
            // Null tells the runtime that the operation is not supported: a mutable set has no
            // hash, since its value could change while it serves as a key.
            return self->base.type == &qx_type_frozenset ? frozenset_hash(self) : QX_OBJ_NULL;
        default:
            return QX_OBJ_NULL;
    }
}

// |=, ^=, &= and -= change a mutable set in place and answer it; a frozenset gets a new value.
static qx_obj_t set_inplace_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    qx_obj_t args[2] = {lhs, rhs};
    switch (op) {
        case QX_BINARY_OP_INPLACE_OR:
            set_update(2, args);
            break;
        case QX_BINARY_OP_INPLACE_XOR:
            set_symmetric_difference_update(lhs, rhs);
            break;
        case QX_BINARY_OP_INPLACE_AND:
            set_intersect_update(lhs, rhs);
            break;
        // The caller passes only the four in-place operators, so what remains here is the
        // subtraction.
        default:
            set_diff_update(2, args);
            break;
    }
    // The update functions answer None, but an in-place operator must yield the object that the
    // name is bound to afterwards.
    return lhs;
}

static qx_obj_t set_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    // Must come before the type check on rhs: here rhs is the item looked for and may be of any
    // type.
    if (op == QX_BINARY_OP_CONTAINS) {
        return qx_obj_new_bool(qx_set_lookup(&as_set(lhs)->set, rhs, QX_MAP_LOOKUP) != QX_OBJ_NULL);
    }
    // Operators demand a set on the right while the methods accept any iterable: {1} | [2] is
    // refused here, but {1}.union([2]) works.
    if (!is_set_or_frozenset(rhs)) {
        return QX_OBJ_NULL;
    }
    bool mutable_lhs = qx_obj_is_type(lhs, &qx_type_set);
    switch (op) {
        case QX_BINARY_OP_INPLACE_OR:
        case QX_BINARY_OP_INPLACE_XOR:
        case QX_BINARY_OP_INPLACE_AND:
        case QX_BINARY_OP_INPLACE_SUBTRACT:
            if (mutable_lhs) {
                return set_inplace_op(op, lhs, rhs);
            }
            // Shifts the in-place operator to its plain counterpart, so that for a frozenset f |=
            // s is carried out as f | s by the switch below and f's old object stays unchanged.
            op = static_cast<qx_binary_op_t>(op + QX_BINARY_OP_INPLACE_TO_PLAIN);
            break;
        default:
            break;
    }
    qx_obj_t args[2] = {lhs, rhs};
    switch (op) {
        case QX_BINARY_OP_LESS:
            return qx_obj_new_bool(set_issubset_internal(lhs, rhs, true));
        // a > b is computed as b < a.
        case QX_BINARY_OP_MORE:
            return qx_obj_new_bool(set_issubset_internal(rhs, lhs, true));
        case QX_BINARY_OP_LESS_EQUAL:
            return set_issubset(lhs, rhs);
        case QX_BINARY_OP_MORE_EQUAL:
            return set_issuperset(lhs, rhs);
        case QX_BINARY_OP_EQUAL:
            return set_equal(lhs, rhs);
        case QX_BINARY_OP_OR:
            return set_union(lhs, rhs);
        case QX_BINARY_OP_XOR:
            return set_symmetric_difference(lhs, rhs);
        case QX_BINARY_OP_AND:
            return set_intersect(lhs, rhs);
        case QX_BINARY_OP_SUBTRACT:
            return set_diff(2, args);
        default:
            return QX_OBJ_NULL;
    }
}

static QX_DEFINE_CONST_FUN_OBJ_2(set_add_obj, set_add);
static QX_DEFINE_CONST_FUN_OBJ_1(set_clear_obj, set_clear);
static QX_DEFINE_CONST_FUN_OBJ_1(set_copy_obj, set_copy);
static QX_DEFINE_CONST_FUN_OBJ_2(set_discard_obj, set_discard);
// The minimum of one argument is the set itself, so difference() without operands is allowed and
// answers a copy.
static QX_DEFINE_CONST_FUN_OBJ_VAR(set_diff_obj, 1, set_diff);
static QX_DEFINE_CONST_FUN_OBJ_VAR(set_diff_update_obj, 1, set_diff_update);
static QX_DEFINE_CONST_FUN_OBJ_2(set_intersect_obj, set_intersect);
static QX_DEFINE_CONST_FUN_OBJ_2(set_intersect_update_obj, set_intersect_update);
static QX_DEFINE_CONST_FUN_OBJ_2(set_isdisjoint_obj, set_isdisjoint);
static QX_DEFINE_CONST_FUN_OBJ_2(set_issubset_obj, set_issubset);
static QX_DEFINE_CONST_FUN_OBJ_2(set_issuperset_obj, set_issuperset);
static QX_DEFINE_CONST_FUN_OBJ_1(set_pop_obj, set_pop);
static QX_DEFINE_CONST_FUN_OBJ_2(set_remove_obj, set_remove);
static QX_DEFINE_CONST_FUN_OBJ_2(set_symmetric_difference_obj, set_symmetric_difference);
static QX_DEFINE_CONST_FUN_OBJ_2(set_symmetric_difference_update_obj, set_symmetric_difference_update);
static QX_DEFINE_CONST_FUN_OBJ_2(set_union_obj, set_union);
static QX_DEFINE_CONST_FUN_OBJ_VAR(set_update_obj, 1, set_update);

static const qx_rom_map_elem_t set_locals_dict_table[] = {
    {QX_ROM_QSTR(QX_QSTR_add), QX_ROM_PTR(&set_add_obj)},
    {QX_ROM_QSTR(QX_QSTR_clear), QX_ROM_PTR(&set_clear_obj)},
    {QX_ROM_QSTR(QX_QSTR_copy), QX_ROM_PTR(&set_copy_obj)},
    {QX_ROM_QSTR(QX_QSTR_discard), QX_ROM_PTR(&set_discard_obj)},
    {QX_ROM_QSTR(QX_QSTR_difference), QX_ROM_PTR(&set_diff_obj)},
    {QX_ROM_QSTR(QX_QSTR_difference_update), QX_ROM_PTR(&set_diff_update_obj)},
    {QX_ROM_QSTR(QX_QSTR_intersection), QX_ROM_PTR(&set_intersect_obj)},
    {QX_ROM_QSTR(QX_QSTR_intersection_update), QX_ROM_PTR(&set_intersect_update_obj)},
    {QX_ROM_QSTR(QX_QSTR_isdisjoint), QX_ROM_PTR(&set_isdisjoint_obj)},
    {QX_ROM_QSTR(QX_QSTR_issubset), QX_ROM_PTR(&set_issubset_obj)},
    {QX_ROM_QSTR(QX_QSTR_issuperset), QX_ROM_PTR(&set_issuperset_obj)},
    {QX_ROM_QSTR(QX_QSTR_pop), QX_ROM_PTR(&set_pop_obj)},
    {QX_ROM_QSTR(QX_QSTR_remove), QX_ROM_PTR(&set_remove_obj)},
    {QX_ROM_QSTR(QX_QSTR_symmetric_difference), QX_ROM_PTR(&set_symmetric_difference_obj)},
    {QX_ROM_QSTR(QX_QSTR_symmetric_difference_update), QX_ROM_PTR(&set_symmetric_difference_update_obj)},
    {QX_ROM_QSTR(QX_QSTR_union), QX_ROM_PTR(&set_union_obj)},
    {QX_ROM_QSTR(QX_QSTR_update), QX_ROM_PTR(&set_update_obj)},
    {QX_ROM_QSTR(QX_QSTR___contains__), QX_ROM_PTR(&qx_op_contains_obj)},
};
static QX_DEFINE_CONST_DICT(set_locals_dict, set_locals_dict_table);

// Each function listed here only reads self or builds a new object. A method that changes its
// first argument must stay out of this table, because set_add and the other mutating functions do
// not test for a frozenset.
static const qx_rom_map_elem_t frozenset_locals_dict_table[] = {
    {QX_ROM_QSTR(QX_QSTR_copy), QX_ROM_PTR(&set_copy_obj)},
    {QX_ROM_QSTR(QX_QSTR_difference), QX_ROM_PTR(&set_diff_obj)},
    {QX_ROM_QSTR(QX_QSTR_intersection), QX_ROM_PTR(&set_intersect_obj)},
    {QX_ROM_QSTR(QX_QSTR_isdisjoint), QX_ROM_PTR(&set_isdisjoint_obj)},
    {QX_ROM_QSTR(QX_QSTR_issubset), QX_ROM_PTR(&set_issubset_obj)},
    {QX_ROM_QSTR(QX_QSTR_issuperset), QX_ROM_PTR(&set_issuperset_obj)},
    {QX_ROM_QSTR(QX_QSTR_symmetric_difference), QX_ROM_PTR(&set_symmetric_difference_obj)},
    {QX_ROM_QSTR(QX_QSTR_union), QX_ROM_PTR(&set_union_obj)},
    {QX_ROM_QSTR(QX_QSTR___contains__), QX_ROM_PTR(&qx_op_contains_obj)},
};
static QX_DEFINE_CONST_DICT(frozenset_locals_dict, frozenset_locals_dict_table);

// Shares its slot functions with frozenset. They tell the two apart at run time, by the type
// passed to set_make_new or the one stored in the object.
QX_DEFINE_CONST_OBJ_TYPE(qx_type_set, QX_QSTR_set, 0, QX_SLOT(make_new, set_make_new), QX_SLOT(print, set_print),
                         QX_SLOT(unary_op, set_unary_op), QX_SLOT(binary_op, set_binary_op),
                         QX_SLOT_ITER_GETITER(set_getiter), QX_SLOT(locals_dict, &set_locals_dict));

QX_DEFINE_CONST_OBJ_TYPE(qx_type_frozenset, QX_QSTR_frozenset, QX_TYPE_FLAG_EQ_CHECKS_OTHER_TYPE,
                         QX_SLOT(make_new, set_make_new), QX_SLOT(print, set_print),
                         QX_SLOT(unary_op, set_unary_op), QX_SLOT(binary_op, set_binary_op),
                         QX_SLOT_ITER_GETITER(set_getiter), QX_SLOT(locals_dict, &frozenset_locals_dict));
