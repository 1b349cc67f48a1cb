/*
 * list. Capacity: max(n, 4) at creation, doubling on append, len + n + 4 when
 * extending from a list, exactly the new length when a slice assignment
 * grows it, halved after a pop that leaves it less than half full (never
 * below 4), 4 after clear.
 *
 * User code (equality, ordering, keys, `__int__` of an index) may change the
 * list while an operation is in progress. Searches and comparisons therefore
 * read the items through a view refreshed after every call, indexes are
 * checked again against the length once they are computed, a slice
 * assignment copies a value that shares this list's array before moving
 * anything, and the sort works on an array the list has given up.
 */
#include "py/objlist.h"

#include <cstring>

#include "py/misc.h"
#include "py/nlr.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objpolyiter.h"
#include "py/objslice.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/qstr.h"
#include "py/sequence.h"
#include "supervisor/shared/translate/translate.h"

// Implements the list object as a growable array of object references with a length and a
// capacity. Script calls enter through the type's slots and the method table at the end; native
// code uses the qx_obj_list_ functions, and both meet in the same few helpers. Appending and slice
// assignment grow the array through list_set_alloc, while single removals go through list_pop_at.
// Indexes and slices pass a checking helper before the array is touched, because converting them
// can run user code. Sorting lends the array to a quicksort and puts it back afterwards.
constexpr size_t LIST_MIN_ALLOC = 4;

// Gives the list storage behind an object, which for an instance of a subclass is its native base.
// The result is not checked, so the caller must pass a list or a subclass instance.
static qx_obj_list_t* native_list(qx_obj_t self_in) {
    if (qx_obj_is_type(self_in, &qx_type_list)) {
        return static_cast<qx_obj_list_t*>(QX_OBJ_TO_PTR(self_in));
    }
    return static_cast<qx_obj_list_t*>(QX_OBJ_TO_PTR(qx_obj_cast_to_native_base(self_in, &qx_type_list)));
}

// The storage of a list whose array a sort has taken: no slot, but a real
// address, so that the copies of zero items user code may make meanwhile
// (l *= 2, del l[:]) are never handed a null pointer.
static qx_obj_t lent_away[1];

// lent_away is static storage, not a heap block, so it must not reach m_renew; a fresh array is
// allocated instead.
static qx_obj_t* items_resize(qx_obj_t* items, size_t n) {
    return items == lent_away ? m_new<qx_obj_t>(n) : m_renew(items, n);
}

// Changes alloc to n (at least len), keeping the null tail.
static void list_set_alloc(qx_obj_list_t* self, size_t n) {
    self->items = items_resize(self->items, n);
    // Only the new slots are cleared. Growing from 4 to 8 nulls slots 4 to 7 and leaves the items
    // alone.
    if (n > self->alloc) {
        memset(self->items + self->alloc, 0, (n - self->alloc) * sizeof(qx_obj_t));
    }
    self->alloc = n;
}

// Sets the length to n at once but does not fill the items, so the caller must store all n of
// them.
void qx_obj_list_init(qx_obj_list_t* o, size_t n) {
    o->base.type = &qx_type_list;
    o->alloc = QX_MAX(n, LIST_MIN_ALLOC);
    o->len = n;
    o->items = m_new<qx_obj_t>(o->alloc);
}

static qx_obj_list_t* list_new(const qx_obj_type_t* type, size_t n) {
    qx_obj_list_t* o = qx_obj_malloc<qx_obj_list_t>(type);
    qx_obj_list_init(o, n);
    // The init call has just set the plain list type, so the requested type, perhaps a subclass,
    // has to be written after it.
    o->base.type = type;
    return o;
}

// With a null items pointer the n slots are left for the caller to fill.
qx_obj_t qx_obj_new_list(size_t n, const qx_obj_t* items) {
    qx_obj_list_t* o = list_new(&qx_type_list, n);
    if (items != nullptr) {
        memcpy(o->items, items, n * sizeof(qx_obj_t));
    }
    return QX_OBJ_FROM_PTR(o);
}

// Hands out the list's own array, not a copy. The pointer goes stale as soon as the list is
// resized.
void qx_obj_list_get(qx_obj_t self_in, size_t* len, qx_obj_t** items) {
    qx_obj_list_t* self = native_list(self_in);
    *len = self->len;
    *items = self->items;
}

// The view holds the list and the function that reads it, so the array and length can be fetched
// again after user code has run.
static qx_seq_view_t list_view(qx_obj_list_t* self) {
    return qx_seq_view(QX_OBJ_FROM_PTR(self), qx_obj_list_get);
}

// An index normalised against the length, checked again in case converting it ran user code.
static size_t list_index_checked(qx_obj_list_t* self, qx_obj_t index) {
    size_t i = qx_get_index(self->base.type, self->len, index, false);
    // If converting index 4 of a five-item list empties the list, 4 is no longer below the length
    // and this raises instead of reading past the end.
    if (i >= self->len) {
        qx_raise_IndexError_varg(QX_ERROR_TEXT("%q out of range"), QX_QSTR_index);
    }
    return i;
}

// A slice normalised against the length and clamped again for the same reason; true for step 1.
static bool list_slice_checked(qx_obj_list_t* self, qx_obj_t slice, qx_bound_slice_t* b) {
    bool fast = qx_seq_get_fast_slice_indexes(self->len, slice, b);
    qx_int_t len = static_cast<qx_int_t>(self->len);
    if (b->step > 0) {
        b->start = QX_MIN(b->start, len);
        // Stop is kept at or above start, so stop - start cannot go negative. For the slice 5:8 on
        // a list that has shrunk to 3 items, both become 3 and the slice is empty.
        b->stop = QX_MAX(b->start, QX_MIN(b->stop, len));
    } else {
        // Going backwards, the first item read is at start, so that must be an existing index.
        b->start = QX_MIN(b->start, len - 1);
        b->stop = QX_MIN(b->stop, b->start + 1);
    }
    return fast;
}

qx_obj_t qx_obj_list_append(qx_obj_t self_in, qx_obj_t arg) {
    qx_obj_list_t* self = native_list(self_in);
    if (self->len >= self->alloc) {
        // The capacity is 0 while a sort holds the array, and doubling 0 would make no room, hence
        // the fixed first size.
        list_set_alloc(self, self->alloc == 0 ? LIST_MIN_ALLOC : qx_seq_multiply_len(self->alloc, 2));
    }
    self->items[self->len++] = arg;
    return qx_const_none;
}

// Appends item by item, so if the iterator raises midway, the items already added stay in the
// list.
qx_obj_t list_extend_from_iter(qx_obj_t list, qx_obj_t iterable) {
    qx_obj_iter_buf_t iter_buf;
    qx_obj_t iter = qx_getiter(iterable, &iter_buf);
    for (qx_obj_t item; (item = qx_iternext(iter)) != QX_OBJ_NULL;) {
        qx_obj_list_append(list, item);
    }
    return list;
}

static qx_obj_t list_extend(qx_obj_t self_in, qx_obj_t arg_in) {
    // The block copy below is only for plain lists; other values, list subclasses included, are
    // iterated.
    if (!qx_obj_is_type(arg_in, &qx_type_list)) {
        list_extend_from_iter(self_in, arg_in);
        return qx_const_none;
    }
    qx_obj_list_t* self = native_list(self_in);
    auto* arg = static_cast<qx_obj_list_t*>(QX_OBJ_TO_PTR(arg_in));
    size_t n = arg->len;  // read before growing: arg may be self
    if (self->len + n > self->alloc) {
        list_set_alloc(self, self->len + n + LIST_MIN_ALLOC);
    }
    // arg->items is read after the growth, so for l.extend(l) it is already the new array. Source
    // and target do not overlap, as only the first n items are read.
    memcpy(self->items + self->len, arg->items, n * sizeof(qx_obj_t));
    self->len += n;
    return qx_const_none;
}

// Removes and returns item i, which must be below the length; the callers check that.
static qx_obj_t list_pop_at(qx_obj_list_t* self, size_t i) {
    qx_obj_t ret = self->items[i];
    self->len--;
    memmove(self->items + i, self->items + i + 1, (self->len - i) * sizeof(qx_obj_t));
    // Clears the slot left behind, so that the array does not keep a removed object reachable.
    self->items[self->len] = QX_OBJ_NULL;
    // With capacity 8, going from 4 items to 3 gives 6 < 8 and the capacity drops to 4. At exactly
    // half full nothing shrinks, so a pop and an append in turn do not resize each time.
    if (self->alloc > LIST_MIN_ALLOC && 2 * self->len < self->alloc) {
        self->items = m_renew(self->items, self->alloc / 2);
        self->alloc /= 2;
    }
    return ret;
}

qx_obj_t qx_obj_list_pop(qx_obj_t self_in, qx_obj_t index) {
    qx_obj_list_t* self = native_list(self_in);
    if (self->len == 0) {
        qx_raise_IndexError_varg(QX_ERROR_TEXT("pop from empty %q"), QX_QSTR_list);
    }
    return list_pop_at(self, list_index_checked(self, index));
}

static qx_obj_t list_pop(size_t n_args, const qx_obj_t* args) {
    qx_obj_list_t* self = native_list(args[0]);
    // Without an argument the last item is taken, through the same negative index a script could
    // pass.
    qx_obj_t index = n_args == 1 ? QX_OBJ_NEW_SMALL_INT(-1) : args[1];
    return list_pop_at(self, list_index_checked(self, index));
}

// The index must already lie between 0 and the length; list_insert clamps it, other callers must
// see to it themselves.
void qx_obj_list_insert(qx_obj_t self_in, size_t index, qx_obj_t arg) {
    // Appending a placeholder makes the room and grows the array if needed. It also raises the
    // length, hence the len - 1 below: inserting at 1 into three items moves 4 - 1 - 1 = 2 of
    // them.
    qx_obj_list_append(self_in, qx_const_none);
    qx_obj_list_t* self = native_list(self_in);
    memmove(self->items + index + 1, self->items + index, (self->len - 1 - index) * sizeof(qx_obj_t));
    self->items[index] = arg;
}

static qx_obj_t list_insert(qx_obj_t self_in, qx_obj_t index_in, qx_obj_t arg) {
    qx_int_t index = qx_obj_get_int(index_in);
    // Read after the index is converted, as the conversion may change the length.
    qx_int_t len = static_cast<qx_int_t>(native_list(self_in)->len);
    if (index < 0) {
        // Out-of-range positions are clamped and do not raise. For three items, -1 becomes 2, -9
        // becomes 0 and 7 becomes 3.
        index = QX_MAX(index + len, qx_int_t{0});
    }
    qx_obj_list_insert(self_in, static_cast<size_t>(QX_MIN(index, len)), arg);
    return qx_const_none;
}

static qx_obj_t list_index(size_t n_args, const qx_obj_t* args) {
    return qx_seq_index_view(list_view(native_list(args[0])), n_args, args);
}

static qx_obj_t list_count(qx_obj_t self_in, qx_obj_t value) {
    return qx_seq_count_view(list_view(native_list(self_in)), value);
}

qx_obj_t qx_obj_list_remove(qx_obj_t self_in, qx_obj_t value) {
    qx_obj_t args[2] = {self_in, value};
    // The position found is used as an ordinary index, so pop checks it once more against the
    // length, which a comparison may have changed.
    qx_obj_list_pop(self_in, list_index(2, args));
    return qx_const_none;
}

static qx_obj_t list_reverse(qx_obj_t self_in) {
    qx_obj_list_t* self = native_list(self_in);
    // j is one past the right-hand item, so an empty list needs no special case and no index drops
    // below 0. Five items swap 0 with 4 and 1 with 3, and the middle one stays.
    for (size_t i = 0, j = self->len; i + 1 < j; i++, j--) {
        qx_obj_t t = self->items[i];
        self->items[i] = self->items[j - 1];
        self->items[j - 1] = t;
    }
    return qx_const_none;
}

qx_obj_t qx_obj_list_clear(qx_obj_t self_in) {
    qx_obj_list_t* self = native_list(self_in);
    self->len = 0;
    // Goes through items_resize because a key function may clear the list while it is being
    // sorted.
    self->items = items_resize(self->items, LIST_MIN_ALLOC);
    self->alloc = LIST_MIN_ALLOC;
    memset(self->items, 0, LIST_MIN_ALLOC * sizeof(qx_obj_t));
    return qx_const_none;
}

// The copy is a plain list, even for a subclass, and shares the item objects.
static qx_obj_t list_copy(qx_obj_t self_in) {
    qx_obj_list_t* self = native_list(self_in);
    return qx_obj_new_list(self->len, self->items);
}

// Sorting.

static qx_obj_t sort_key(qx_obj_t key_fn, qx_obj_t item) {
    return key_fn == QX_OBJ_NULL ? item : qx_call_function_1(key_fn, item);
}

// `<` of two exact strs or two exact tuples is their sequence comparison, so it
// is asked of that directly; everything else, subclasses included, goes
// through the runtime.
static bool sort_is_less_by_type(qx_obj_t a, qx_obj_t b, qx_obj_t less_result) {
    bool ascending = less_result == qx_const_true;
    if (qx_obj_is_str(a) && qx_obj_is_str(b)) {
        size_t alen;
        size_t blen;
        auto* adata = reinterpret_cast<const uint8_t*>(qx_obj_str_get_data_no_check(a, &alen));
        auto* bdata = reinterpret_cast<const uint8_t*>(qx_obj_str_get_data_no_check(b, &blen));
        return qx_seq_cmp_bytes(QX_BINARY_OP_LESS, adata, alen, bdata, blen) == ascending;
    }
    if (qx_obj_is_type(a, &qx_type_tuple) && qx_obj_is_type(b, &qx_type_tuple)) {
        auto* at = static_cast<const qx_obj_tuple_t*>(a);
        auto* bt = static_cast<const qx_obj_tuple_t*>(b);
        return qx_seq_cmp_objs(QX_BINARY_OP_LESS, at->items, at->len, bt->items, bt->len) == ascending;
    }
    return qx_binary_op(QX_BINARY_OP_LESS, a, b) == less_result;
}

// Two small ints, the commonest pair, are ordered in the sort's own loop.
static inline bool sort_is_less(qx_obj_t a, qx_obj_t b, qx_obj_t less_result) {
    if (qx_obj_is_small_int(a) && qx_obj_is_small_int(b)) {
        return (QX_OBJ_SMALL_INT_VALUE(a) < QX_OBJ_SMALL_INT_VALUE(b)) == (less_result == qx_const_true);
    }
    return sort_is_less_by_type(a, b, less_result);
}

// Sorts in place from head to tail, where tail is the last item and not one past it. Equal items
// may change their order.
void qx_quicksort(qx_obj_t* head, qx_obj_t* tail, qx_obj_t key_fn, qx_obj_t binop_less_result) {
    // Recursion, and sorts started from key or comparison functions, use the C stack.
    qx_cstack_check();
    // Positions are counted from head so that "one place before head" needs no pointer.
    ptrdiff_t lo = 0;
    ptrdiff_t hi = tail - head;
    while (lo < hi) {
        // The last item is the pivot and stays at hi during the scans; only its key is kept in v.
        qx_obj_t v = sort_key(key_fn, head[hi]);
        ptrdiff_t h = lo - 1;
        ptrdiff_t t = hi;
        for (;;) {
            do {
                h++;
            } while (h < t && sort_is_less(sort_key(key_fn, head[h]), v, binop_less_result));
            do {
                t--;
            } while (h < t && sort_is_less(v, sort_key(key_fn, head[t]), binop_less_result));
            // The scans have met. For 3, 1, 2 with pivot 2, the first round swaps 3 and 1; then h
            // stops at 1 and t at 0, and the swap below puts the pivot at index 1, giving 1, 2, 3.
            if (h >= t) {
                break;
            }
            qx_obj_t x = head[h];
            head[h] = head[t];
            head[t] = x;
        }
        qx_obj_t x = head[h];
        head[h] = head[hi];
        head[hi] = x;
        // Recurse into the smaller part and loop on the larger, so the depth grows with the
        // logarithm of the item count even for badly split input.
        if (t - lo < hi - h - 1) {
            qx_quicksort(head + lo, head + t, key_fn, binop_less_result);
            lo = h + 1;
        } else {
            qx_quicksort(head + h + 1, head + hi, key_fn, binop_less_result);
            hi = t;
        }
    }
}

// The array a sort has taken from its list; put back however the sort ends.
struct list_sort_loan_t {
    // Must stay the first field: the raise handler receives the node's address and casts it to the
    // whole loan.
    nlr_jump_callback_node_t callback;
    qx_obj_list_t* list;
    qx_obj_t* items;
    size_t len;
    size_t alloc;
};

// Puts the array back and tells whether the list was changed meanwhile. An append followed by a
// clear is noticed too, since the list then has an array of its own.
static bool list_sort_return(list_sort_loan_t* loan) {
    qx_obj_list_t* list = loan->list;
    bool modified = list->items != lent_away || list->len != 0;
    if (list->items != lent_away) {
        // Items user code added during the sort are discarded along with their array.
        m_free(list->items);
    }
    list->items = loan->items;
    list->len = loan->len;
    list->alloc = loan->alloc;
    return modified;
}

// The exception in flight matters more than a modified list, so the result is ignored.
static void list_sort_return_on_raise(void* ctx) {
    list_sort_return(static_cast<list_sort_loan_t*>(ctx));
}

qx_obj_t qx_obj_list_sort(size_t n_args, const qx_obj_t* args, qx_map_t* kwargs) {
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_key, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_reverse, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(false)},
    };
    qx_arg_val_t vals[QX_ARRAY_SIZE(allowed_args)];
    qx_arg_parse_all(n_args - 1, args + 1, kwargs, QX_ARRAY_SIZE(allowed_args), allowed_args, vals);
    qx_obj_list_t* self = native_list(args[0]);
    // Nothing to order. A key function that sorts the same list again also ends here, as the list
    // looks empty while its array is lent.
    if (self->len <= 1) {
        return qx_const_none;
    }
    qx_obj_t key_fn = vals[0].u_obj == qx_const_none ? QX_OBJ_NULL : vals[0].u_obj;
    list_sort_loan_t loan{{nullptr, nullptr}, self, self->items, self->len, self->alloc};
    // From here until the return, user code sees an empty list without capacity and cannot reach
    // the array being sorted.
    self->items = lent_away;
    self->len = 0;
    self->alloc = 0;
    // Registered before the first comparison, so that an exception from a key or comparison
    // function still gives the list its items back, in whatever order they have reached.
    nlr_push_jump_callback(&loan.callback, list_sort_return_on_raise);
    qx_quicksort(loan.items, loan.items + loan.len - 1, key_fn, qx_obj_new_bool(!vals[1].u_bool));
    // Removes the handler without running it, since the next line returns the array itself and
    // needs the answer.
    nlr_pop_jump_callback(false);
    if (list_sort_return(&loan)) {
        qx_raise_msg(&qx_type_ValueError, QX_ERROR_TEXT("list modified during sort"));
    }
    return qx_const_none;
}

// Slots.

static qx_obj_t qx_obj_list_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_arg_check_num(n_args, n_kw, 0, 1, false);
    qx_obj_t list = QX_OBJ_FROM_PTR(list_new(type, 0));
    if (n_args == 1) {
        // A plain list is iterated too, so the new list does not share its array.
        list_extend_from_iter(list, args[0]);
    }
    return list;
}

static void list_print(const qx_print_t* print, qx_obj_t o_in, qx_print_kind_t kind) {
    qx_obj_list_t* o = native_list(o_in);
    const char* sep = ", ";
    if (kind == PRINT_JSON) {
        // Only a JSON printer carries the extended struct, so this cast is valid for that kind
        // alone.
        sep = reinterpret_cast<const qx_print_ext_t*>(print)->item_separator;
    } else {
        // Items print as their repr even under str(), so strings inside a list keep their quotes.
        kind = PRINT_REPR;
    }
    qx_print_str(print, "[");
    // Printing an item may run user code that changes the list: index afresh each time.
    for (size_t i = 0; i < o->len; i++) {
        if (i > 0) {
            qx_print_str(print, sep);
        }
        qx_obj_print_helper(print, o->items[i], kind);
    }
    qx_print_str(print, "]");
}

static qx_obj_t list_unary_op(qx_unary_op_t op, qx_obj_t self_in) {
    return qx_len_unary_op(op, native_list(self_in)->len);
}

static qx_obj_t list_repeat(qx_obj_list_t* self, qx_obj_t times_in) {
    qx_int_t times;
    // Converted before the length and items are read, as the conversion may run user code. A null
    // result tells the runtime that the operation is not supported.
    if (!qx_obj_get_int_maybe(times_in, &times)) {
        return QX_OBJ_NULL;
    }
    // A negative count gives an empty list, the same as 0.
    size_t n = times <= 0 ? 0 : static_cast<size_t>(times);
    size_t count = qx_seq_multiply_len(self->len, n);
    // The product is not used; the call is there for its length check on the size in bytes.
    qx_seq_multiply_len(count, sizeof(qx_obj_t));
    qx_obj_list_t* s = list_new(&qx_type_list, count);
    qx_seq_multiply(self->items, sizeof(qx_obj_t), self->len, n, s->items);
    return QX_OBJ_FROM_PTR(s);
}

static qx_obj_t list_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    qx_obj_list_t* o = native_list(lhs);
    switch (op) {
        case QX_BINARY_OP_ADD: {
            // `+` takes only a plain list, while `+=` below goes through list_extend and accepts
            // any iterable.
            if (!qx_obj_is_type(rhs, &qx_type_list)) {
                return QX_OBJ_NULL;
            }
            auto* p = static_cast<qx_obj_list_t*>(QX_OBJ_TO_PTR(rhs));
            qx_obj_list_t* s = list_new(&qx_type_list, o->len + p->len);
            memcpy(s->items, o->items, o->len * sizeof(qx_obj_t));
            memcpy(s->items + o->len, p->items, p->len * sizeof(qx_obj_t));
            return QX_OBJ_FROM_PTR(s);
        }
        case QX_BINARY_OP_INPLACE_ADD:
            list_extend(lhs, rhs);
            return lhs;
        case QX_BINARY_OP_MULTIPLY:
        case QX_BINARY_OP_REVERSE_MULTIPLY:
            return list_repeat(o, rhs);
        case QX_BINARY_OP_EQUAL:
        case QX_BINARY_OP_LESS:
        case QX_BINARY_OP_LESS_EQUAL:
        case QX_BINARY_OP_MORE:
        case QX_BINARY_OP_MORE_EQUAL: {
            if (!qx_obj_is_type(rhs, &qx_type_list)) {
                // A list is simply unequal to another type, but ordering the two is left to the
                // runtime as unsupported.
                return op == QX_BINARY_OP_EQUAL ? qx_const_false : QX_OBJ_NULL;
            }
            auto* p = static_cast<qx_obj_list_t*>(QX_OBJ_TO_PTR(rhs));
            return qx_obj_new_bool(qx_seq_cmp_views(op, list_view(o), list_view(p)));
        }
        default:
            return QX_OBJ_NULL;
    }
}

// Moves the tail at stop to start + n (a slice assignment of n items over [start, stop)).
static void list_move_tail(qx_obj_list_t* self, size_t start, size_t stop, size_t n) {
    size_t old_len = self->len;
    size_t replaced = stop - start;
    if (n > replaced) {
        size_t new_len = old_len + (n - replaced);
        if (new_len > self->alloc) {
            list_set_alloc(self, new_len);
        }
        // Grow first, then move, since the tail's new place may lie past the old capacity. For 6
        // items with 1:3 replaced by 4, the length becomes 8 and the three tail items move from 3
        // to 5. Old and new places can overlap, hence memmove.
        memmove(self->items + start + n, self->items + stop, (old_len - stop) * sizeof(qx_obj_t));
        self->len = new_len;
    } else {
        memmove(self->items + start + n, self->items + stop, (old_len - stop) * sizeof(qx_obj_t));
        self->len = old_len - (replaced - n);
        // Clears the slots the shorter list gave up. For 6 items with 1:4 replaced by one, two
        // items move to index 2, the length becomes 4 and slots 4 and 5 are nulled.
        memset(self->items + self->len, 0, (old_len - self->len) * sizeof(qx_obj_t));
    }
}

// Replaces items [start, stop) with n items; the items must not lie in this
// list's array. A replacement of as many items as it replaces moves nothing.
static void list_replace_range(qx_obj_list_t* self, size_t start, size_t stop, size_t n, const qx_obj_t* items) {
    if (n != stop - start) {
        list_move_tail(self, start, stop, n);
    }
    for (size_t i = 0; i < n; ++i) {
        self->items[start + i] = items[i];
    }
}

// The items of a slice assignment's value: a list's own array, else any sequence's.
static void store_value_items(qx_obj_t value, size_t* n, qx_obj_t** items) {
    // A null value means deletion, which is treated as a replacement by no items.
    if (value == QX_OBJ_NULL) {
        *n = 0;
        *items = nullptr;
    } else if (qx_obj_is_type(value, &qx_type_list)) {
        auto* list = static_cast<qx_obj_list_t*>(QX_OBJ_TO_PTR(value));
        *n = list->len;
        *items = list->items;
    } else {
        qx_obj_get_array(value, n, items);
    }
}

static qx_obj_t list_store_slice(qx_obj_list_t* self, qx_obj_t slice, qx_obj_t value) {
    qx_bound_slice_t b;
    // Bounds come first: working them out may run user code that moves the array, so the value's
    // pointer is fetched only afterwards.
    if (!list_slice_checked(self, slice, &b)) {
        qx_raise_msg(&qx_type_NotImplementedError, nullptr);
    }
    size_t n;
    qx_obj_t* items;
    store_value_items(value, &n, &items);
    qx_obj_t* copy = nullptr;
    // For l[1:2] = l with items a, b, c, moving the tail would overwrite the source or reallocate
    // it. The copy keeps it intact and the result is a, a, b, c, c. Without items nothing is read,
    // so no copy is needed.
    if (items == self->items && n > 0) {
        copy = m_new<qx_obj_t>(n);
        memcpy(copy, items, n * sizeof(qx_obj_t));
        items = copy;
    }
    list_replace_range(self, static_cast<size_t>(b.start), static_cast<size_t>(b.stop), n, items);
    if (copy != nullptr) {
        m_free(copy);
    }
    return qx_const_none;
}

static qx_obj_t list_load_slice(qx_obj_list_t* self, qx_obj_t slice) {
    qx_bound_slice_t b;
    if (!list_slice_checked(self, slice, &b)) {
        return qx_seq_extract_slice(self->items, &b);
    }
    // Step 1 is a contiguous run, so one block copy into a new list does.
    return qx_obj_new_list(static_cast<size_t>(b.stop - b.start), self->items + b.start);
}

// One slot serves three operations, told apart by value: the sentinel loads, null deletes and
// anything else is stored.
static qx_obj_t list_subscr(qx_obj_t self_in, qx_obj_t index, qx_obj_t value) {
    qx_obj_list_t* self = native_list(self_in);
    bool is_slice = qx_obj_is_slice(index);
    if (is_slice) {
        return value == QX_OBJ_SENTINEL ? list_load_slice(self, index) : list_store_slice(self, index, value);
    }
    // The index first: converting it may run user code that moves the items.
    size_t i = list_index_checked(self, index);
    if (value == QX_OBJ_SENTINEL) {
        return self->items[i];
    }
    if (value == QX_OBJ_NULL) {
        list_pop_at(self, i);
    } else {
        self->items[i] = value;
    }
    return qx_const_none;
}

static qx_obj_t list_it_iternext(qx_obj_t self_in) {
    auto* it = static_cast<qx_obj_polymorph_iter_t*>(QX_OBJ_TO_PTR(self_in));
    qx_obj_list_t* list = native_list(it->obj);
    // Length and array are read afresh at each step, so items appended during a loop are visited,
    // and a list that has shrunk ends it without a stale read.
    if (it->cur >= list->len) {
        return QX_OBJ_NULL;
    }
    return list->items[it->cur++];
}

static qx_obj_t list_getiter(qx_obj_t o_in, qx_obj_iter_buf_t* iter_buf) {
    // Each call starts a new iterator at 0, so nested loops over one list keep separate positions.
    return qx_obj_polymorph_iter_init(iter_buf, list_it_iternext, o_in, 0);
}

static QX_DEFINE_CONST_FUN_OBJ_2(list_append_obj, qx_obj_list_append);
static QX_DEFINE_CONST_FUN_OBJ_1(list_clear_obj, qx_obj_list_clear);
static QX_DEFINE_CONST_FUN_OBJ_1(list_copy_obj, list_copy);
static QX_DEFINE_CONST_FUN_OBJ_2(list_count_obj, list_count);
static QX_DEFINE_CONST_FUN_OBJ_2(list_extend_obj, list_extend);
// The counts include self: a value, then an optional start and stop.
static QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(list_index_obj, 2, 4, list_index);
static QX_DEFINE_CONST_FUN_OBJ_3(list_insert_obj, list_insert);
static QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(list_pop_obj, 1, 2, list_pop);
static QX_DEFINE_CONST_FUN_OBJ_2(list_remove_obj, qx_obj_list_remove);
static QX_DEFINE_CONST_FUN_OBJ_1(list_reverse_obj, list_reverse);
// Only self is positional; key and reverse arrive in the keyword map.
static QX_DEFINE_CONST_FUN_OBJ_KW(list_sort_obj, 1, qx_obj_list_sort);

static const qx_rom_map_elem_t list_locals_dict_table[] = {
    {QX_ROM_QSTR(QX_QSTR_append), QX_ROM_PTR(&list_append_obj)},
    {QX_ROM_QSTR(QX_QSTR_clear), QX_ROM_PTR(&list_clear_obj)},
    {QX_ROM_QSTR(QX_QSTR_copy), QX_ROM_PTR(&list_copy_obj)},
    {QX_ROM_QSTR(QX_QSTR_count), QX_ROM_PTR(&list_count_obj)},
    {QX_ROM_QSTR(QX_QSTR_extend), QX_ROM_PTR(&list_extend_obj)},
    {QX_ROM_QSTR(QX_QSTR_index), QX_ROM_PTR(&list_index_obj)},
    {QX_ROM_QSTR(QX_QSTR_insert), QX_ROM_PTR(&list_insert_obj)},
    {QX_ROM_QSTR(QX_QSTR_pop), QX_ROM_PTR(&list_pop_obj)},
    {QX_ROM_QSTR(QX_QSTR_remove), QX_ROM_PTR(&list_remove_obj)},
    {QX_ROM_QSTR(QX_QSTR_reverse), QX_ROM_PTR(&list_reverse_obj)},
    {QX_ROM_QSTR(QX_QSTR_sort), QX_ROM_PTR(&list_sort_obj)},
};
static QX_DEFINE_CONST_DICT(list_locals_dict, list_locals_dict_table);

QX_DEFINE_CONST_OBJ_TYPE(qx_type_list, QX_QSTR_list, QX_TYPE_FLAG_PRINT_JSON, QX_SLOT(make_new, qx_obj_list_make_new),
                         QX_SLOT(print, list_print), QX_SLOT(unary_op, list_unary_op),
                         QX_SLOT(binary_op, list_binary_op), QX_SLOT(subscr, list_subscr),
                         QX_SLOT_ITER_GETITER(list_getiter), QX_SLOT(locals_dict, &list_locals_dict));
