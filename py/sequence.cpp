/*
 * Sequence helpers. Comparisons follow one rule for bytes and objects: `<`
 * and `<=` are answered as `>` and `>=` with the operands exchanged; the first
 * differing pair decides; an equal prefix leaves the longer side greater.
 * Object walks refresh their views after each call into user code and stop
 * at the current end, so a sequence that shrinks meanwhile is never read
 * past its end.
 */
#include "py/sequence.h"

#include <cstring>

#include "py/misc.h"
#include "py/nlr.h"
#include "py/objdeps.h"
#include "py/objlist.h"
#include "py/objslice.h"
#include "py/qstr.h"
#include "supervisor/shared/translate/translate.h"

qx_seq_view_t qx_seq_view(qx_obj_t owner, qx_seq_get_items_t get) {
    qx_seq_view_t v{owner, get, 0, nullptr};
    get(owner, &v.len, &v.items);
    return v;
}

qx_seq_view_t qx_seq_view_fixed(const qx_obj_t* items, size_t len) {
    return qx_seq_view_t{QX_OBJ_NULL, nullptr, len, const_cast<qx_obj_t*>(items)};
}

static void view_refresh(qx_seq_view_t* v) {
    if (v->get != nullptr) {
        v->get(v->owner, &v->len, &v->items);
    }
}

bool qx_seq_get_fast_slice_indexes(size_t len, qx_obj_t slice, qx_bound_slice_t* indexes) {
    qx_obj_slice_indices(slice, len, indexes);
    if (indexes->step < 0) {
        indexes->stop++;
        if (indexes->start < indexes->stop) {
            indexes->stop = indexes->start + 1;
        }
    } else if (indexes->stop < indexes->start) {
        indexes->stop = indexes->start;
    }
    return indexes->step == 1;
}

// The items are counted first and then fetched: walking to the bound, the
// index after the last item may pass the end of the machine int (a step
// near 2**31) and wrap back into the items. Every index up to the last item
// lies in the sequence, so those are computed in the machine int.
qx_obj_t qx_seq_extract_slice(const qx_obj_t* seq, const qx_bound_slice_t* indexes) {
    long long start = indexes->start;
    long long stop = indexes->stop;
    long long step = indexes->step;
    long long span = step > 0 ? stop - start + step - 1 : start - stop;
    long long n = span < 0 ? 0 : (step == 1 || step == -1 ? span : span / (step > 0 ? step : -step)) + (step < 0);
    qx_obj_t res = qx_obj_new_list(static_cast<size_t>(n), nullptr);
    qx_obj_t* items = static_cast<qx_obj_list_t*>(QX_OBJ_TO_PTR(res))->items;
    const qx_obj_t* from = seq + indexes->start;
    for (qx_int_t k = 0; k < static_cast<qx_int_t>(n); ++k) {
        items[k] = from[k * indexes->step];
    }
    return res;
}

// Ordering ops are turned into MORE or MORE_EQUAL; answers whether the operands were exchanged.
static bool normalise_order(qx_binary_op_t* op) {
    if (*op == QX_BINARY_OP_LESS || *op == QX_BINARY_OP_LESS_EQUAL) {
        *op = *op == QX_BINARY_OP_LESS ? QX_BINARY_OP_MORE : QX_BINARY_OP_MORE_EQUAL;
        return true;
    }
    return false;
}

// Result once the common prefix is equal.
static bool cmp_lengths(qx_binary_op_t op, size_t len1, size_t len2) {
    if (len1 != len2) {
        return len1 > len2;
    }
    return op == QX_BINARY_OP_MORE_EQUAL;
}

bool qx_seq_cmp_bytes(qx_binary_op_t op, const uint8_t* data1, size_t len1, const uint8_t* data2, size_t len2) {
    if (op == QX_BINARY_OP_EQUAL) {
        return len1 == len2 && memcmp(data1, data2, len1) == 0;
    }
    if (normalise_order(&op)) {
        const uint8_t* d = data1;
        data1 = data2;
        data2 = d;
        size_t l = len1;
        len1 = len2;
        len2 = l;
    }
    int res = memcmp(data1, data2, QX_MIN(len1, len2));
    if (res != 0) {
        return res > 0;
    }
    return cmp_lengths(op, len1, len2);
}

bool qx_seq_cmp_views(qx_binary_op_t op, qx_seq_view_t a, qx_seq_view_t b) {
    if (op == QX_BINARY_OP_EQUAL && a.len != b.len) {
        return false;
    }
    // Items are compared through the runtime, so sequences that contain each
    // other recurse here: the depth check ends that with its RuntimeError.
    qx_cstack_check();
    if (normalise_order(&op)) {
        qx_seq_view_t t = a;
        a = b;
        b = t;
    }
    for (size_t i = 0;; i++) {
        if (i >= a.len || i >= b.len) {
            if (op == QX_BINARY_OP_EQUAL) {
                return a.len == b.len;
            }
            return cmp_lengths(op, a.len, b.len);
        }
        qx_obj_t x = a.items[i];
        qx_obj_t y = b.items[i];
        if (qx_obj_is_small_int(x) && qx_obj_is_small_int(y)) {
            // Decided without user code, so the views stay as they are.
            if (x == y) {
                continue;
            }
            return op != QX_BINARY_OP_EQUAL && QX_OBJ_SMALL_INT_VALUE(x) > QX_OBJ_SMALL_INT_VALUE(y);
        }
        bool eq = qx_obj_equal(x, y);
        view_refresh(&a);
        view_refresh(&b);
        if (!eq) {
            if (op == QX_BINARY_OP_EQUAL) {
                return false;
            }
            return qx_binary_op(op, x, y) == qx_const_true;
        }
    }
}

bool qx_seq_cmp_objs(qx_binary_op_t op, const qx_obj_t* items1, size_t len1, const qx_obj_t* items2, size_t len2) {
    // A leading run of small-int pairs, as in most tuple keys, is settled
    // here; once the items differ, or a pair is equal, `op` is the answer
    // for their values or, for an equal run, for the lengths.
    size_t n = QX_MIN(len1, len2);
    size_t i = 0;
    for (; i < n && qx_obj_is_small_int(items1[i]) && qx_obj_is_small_int(items2[i]); ++i) {
        if (items1[i] != items2[i]) {
            return qx_compare_values(op, QX_OBJ_SMALL_INT_VALUE(items1[i]), QX_OBJ_SMALL_INT_VALUE(items2[i])) ==
                   qx_const_true;
        }
    }
    if (i == n) {
        return qx_compare_values(op, len1, len2) == qx_const_true;
    }
    return qx_seq_cmp_views(op, qx_seq_view_fixed(items1 + i, len1 - i), qx_seq_view_fixed(items2 + i, len2 - i));
}

qx_obj_t qx_seq_index_view(qx_seq_view_t seq, size_t n_args, const qx_obj_t* args) {
    const qx_obj_type_t* type = qx_obj_get_type(args[0]);
    qx_obj_t value = args[1];
    size_t start = 0;
    size_t stop = seq.len;
    if (n_args >= 3) {
        start = qx_get_index(type, seq.len, args[2], true);
        if (n_args >= 4) {
            stop = qx_get_index(type, seq.len, args[3], true);
        }
    }
    for (size_t i = start; i < stop && i < seq.len; i++) {
        bool eq = qx_obj_equal(seq.items[i], value);
        view_refresh(&seq);
        if (eq) {
            return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(i));
        }
    }
    qx_raise_msg(&qx_type_ValueError, QX_ERROR_TEXT("object not in sequence"));
}

qx_obj_t qx_seq_index_obj(const qx_obj_t* items, size_t len, size_t n_args, const qx_obj_t* args) {
    return qx_seq_index_view(qx_seq_view_fixed(items, len), n_args, args);
}

qx_obj_t qx_seq_count_view(qx_seq_view_t seq, qx_obj_t value) {
    size_t n = 0;
    for (size_t i = 0; i < seq.len; i++) {
        bool eq = qx_obj_equal(seq.items[i], value);
        view_refresh(&seq);
        n += eq ? 1 : 0;
    }
    return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(n));
}

qx_obj_t qx_seq_count_obj(const qx_obj_t* items, size_t len, qx_obj_t value) {
    return qx_seq_count_view(qx_seq_view_fixed(items, len), value);
}

size_t qx_seq_multiply_len(size_t a, size_t b) {
    size_t n;
    if (__builtin_mul_overflow(a, b, &n)) {
        qx_raise_msg(&qx_type_OverflowError, QX_ERROR_TEXT("small int overflow"));
    }
    return n;
}

void qx_seq_multiply(const void* items, size_t item_sz, size_t len, size_t times, void* dest) {
    size_t bytes = item_sz * len;
    auto* out = static_cast<uint8_t*>(dest);
    for (size_t i = 0; i < times; i++) {
        memcpy(out, items, bytes);
        out += bytes;
    }
}

qx_obj_t qx_obj_new_int_fit(long long v) {
    return QX_SMALL_INT_FITS(v) ? QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(v)) : qx_obj_new_int_from_ll(v);
}
