/*
 * Indexing: integers, slices and tuples of them make views that share the
 * array's elements (a full set of integers reads one element as a Python
 * number); a bool array of the same shape selects elements, read as a new
 * 1-d array and written in place. Assignment broadcasts the value to the
 * selected part, as NumPy's does.
 */
#include "extmod/ulab/ulab.h"
#include "py/objint.h"
#include "py/objslice.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Reads and writes parts of an array for Python's subscript operator. ulab_subscr is the entry: it
// refuses what can't be done, then sends a bool array to mask_load or mask_store and anything else
// to basic_view. basic_view copies no elements; it collects a dim_t for each axis that remains,
// moves the data pointer, and builds a view from both. An assignment through such a view therefore
// lands in the original array, whereas a mask read gives packed elements of its own.
struct dim_t {
    size_t len;
    int32_t stride;
};

// The view an index of integers and slices selects.
ulab_ndarray_t* basic_view(ulab_ndarray_t* a, qx_obj_t index) {
    size_t n;
    qx_obj_t* items;
    qx_obj_t one[1] = {index};
    // A lone index is treated as a tuple of one, so the loop below has a single form to handle.
    if (qx_obj_is_type(index, &qx_type_tuple)) {
        qx_obj_tuple_get(index, &n, &items);
    } else {
        n = 1;
        items = one;
    }
    if (n > a->ndim) {
        qx_raise_IndexError_varg(QX_ERROR_TEXT("too many indices for array: array is %d-dimensional, but %d were indexed"),
                                 int(a->ndim), int(n));
    }
    dim_t dims[ULAB_MAX_DIMS];
    size_t nd = 0;
    uint8_t* data = a->data;
    for (size_t k = 0; k < a->ndim; ++k) {
        size_t slot = ulab_slot(a->ndim, k);
        size_t len = a->shape[slot];
        int32_t stride = a->strides[slot];
        // Axes beyond the given indices are kept whole, so a[1] on a 2-d array is a complete row.
        if (k >= n) {
            dims[nd++] = {len, stride};
            continue;
        }
        if (qx_obj_is_slice(items[k])) {
            qx_bound_slice_t b;
            qx_obj_slice_indices(items[k], len, &b);
            qx_int_t span = b.step > 0 ? b.stop - b.start : b.start - b.stop;
            qx_int_t step = b.step > 0 ? b.step : -b.step;
            // Rounds up, as a partial last step still selects an element. On length 10, the slice
            // 8:1:-3 has a span of 7 and a step of 3, so (7 + 3 - 1) / 3 = 3 elements: 8, 5, 2.
            // The sum is made in long long because a huge step could overflow it.
            size_t count = span <= 0 ? 0 : static_cast<size_t>((static_cast<long long>(span) + step - 1) / step);
            // An empty slice may start at the very end of the axis, so the pointer moves only if
            // there is an element to point at.
            if (count > 0) {
                data += static_cast<int32_t>(b.start) * stride;
            }
            // A step that selects one element may be any size: only a real step scales the stride
            // (then |step| < len, and len * stride fits, as every shape's byte size does).
            dims[nd++] = {count, count > 1 ? stride * static_cast<int32_t>(b.step) : stride};
            continue;
        }
        if (!qx_obj_is_int(items[k])) {
            qx_raise_IndexError(QX_ERROR_TEXT("only integers, slices and boolean arrays are valid indices"));
        }
        qx_int_t i = qx_obj_get_int(items[k]);
        // Negative indices count from the end: -1 on length 5 becomes 4, and -6 becomes -1 and is
        // refused. The message below reports the index as the caller wrote it.
        qx_int_t at = i < 0 ? i + static_cast<qx_int_t>(len) : i;
        if (at < 0 || at >= static_cast<qx_int_t>(len)) {
            qx_raise_IndexError_varg(QX_ERROR_TEXT("index %d is out of bounds for axis %d with size %d"), int(i),
                                     int(k), int(len));
        }
        // An integer picks a position and adds no dim_t, so its axis disappears from the view.
        data += static_cast<int32_t>(at) * stride;
    }
    ulab_ndarray_t* v = ulab_view(a);
    v->data = data;
    v->ndim = static_cast<uint8_t>(nd);
    v->size = 1;
    for (size_t k = 0; k < ULAB_MAX_DIMS; ++k) {
        // The remaining axes go into the last slots. Those before them get length 1, which leaves
        // the size product unchanged; with no axes left the size is 1.
        bool used = k >= ULAB_MAX_DIMS - nd;
        dim_t d = used ? dims[k - (ULAB_MAX_DIMS - nd)] : dim_t{1, 0};
        v->shape[k] = d.len;
        v->strides[k] = used ? d.stride : static_cast<int32_t>(a->itemsize);
        v->size *= d.len;
    }
    return v;
}

// False means the index is no mask and belongs to basic_view. A bool array of the wrong shape
// raises instead of returning false.
bool is_mask(const ulab_ndarray_t* a, qx_obj_t index) {
    if (!ulab_is_ndarray(index) || static_cast<ulab_ndarray_t*>(index)->dtype != ULAB_BOOL) {
        return false;
    }
    auto* m = static_cast<ulab_ndarray_t*>(index);
    // Comparing the slots isn't enough: shapes (3,) and (1, 3) fill them alike, as unused slots
    // hold 1, so ndim is compared too.
    if (memcmp(m->shape, a->shape, sizeof a->shape) != 0 || m->ndim != a->ndim) {
        qx_raise_IndexError(QX_ERROR_TEXT("boolean index did not match the indexed array's shape"));
    }
    return true;
}

// Calls f(element pointer) for each element the mask selects.
template <class F>
void each_selected(ulab_ndarray_t* a, const ulab_ndarray_t* m, F&& f) {
    // Array and mask have the same shape but may have different strides, so they are walked
    // together: off[0] is the byte offset in the array, off[1] the one in the mask.
    const int32_t* const strides[2] = {a->strides, m->strides};
    ulab_walk<2>(a->shape, strides, [&](const int32_t* off) {
        if (m->data[off[1]] != 0) {
            f(a->data + off[0]);
        }
    });
}

qx_obj_t mask_load(ulab_ndarray_t* a, const ulab_ndarray_t* m) {
    // Counts the selected elements first, so the output can be allocated at its exact size before
    // the copying pass.
    size_t n = 0;
    ulab_each(m, [&](uint8_t* p) { n += *p != 0; });
    ulab_ndarray_t* out = ulab_new_1d(a->dtype, n);
    uint8_t* q = out->data;
    each_selected(a, m, [&](uint8_t* p) {
        memcpy(q, p, a->itemsize);
        q += a->itemsize;
    });
    return out;
}

void mask_store(ulab_ndarray_t* a, const ulab_ndarray_t* m, qx_obj_t value) {
    ulab_ndarray_t* v = ulab_from_obj(value, 0);
    size_t n = 0;
    ulab_each(m, [&](uint8_t* p) { n += *p != 0; });
    // Accepts one value for all selected elements, or a 1-d array with exactly one for each. With
    // three selected, lengths 1 and 3 pass and 2 fails.
    if (v->size != 1 && (v->ndim != 1 || v->size != n)) {
        qx_raise_ValueError(QX_ERROR_TEXT("boolean index assignment needs one value or one value per selected element"));
    }
    // Gives packed elements in the target's dtype, so raw bytes can be copied. Being a separate
    // copy, it also stays unchanged when value is a view of the array written to.
    ulab_ndarray_t* vals = ulab_copy_as(v, a->dtype);
    size_t i = 0;
    // A step of 0 reads the single value again each time.
    size_t step = vals->size == 1 ? 0 : a->itemsize;
    each_selected(a, m, [&](uint8_t* p) { memcpy(p, vals->data + step * i++, a->itemsize); });
}

}  // namespace

// The value tells the operation: QX_OBJ_NULL deletes, which is refused, QX_OBJ_SENTINEL reads, and
// any other object is stored. Stores return None.
qx_obj_t ulab_subscr(qx_obj_t self, qx_obj_t index, qx_obj_t value) {
    auto* a = static_cast<ulab_ndarray_t*>(self);
    if (value == QX_OBJ_NULL) {
        qx_raise_ValueError(QX_ERROR_TEXT("cannot delete array elements"));
    }
    if (value != QX_OBJ_SENTINEL && !a->writable) {
        qx_raise_ValueError(QX_ERROR_TEXT("assignment destination is read-only"));
    }
    if (a->ndim == 0) {
        qx_raise_IndexError(QX_ERROR_TEXT("too many indices for array: array is 0-dimensional"));
    }
    if (is_mask(a, index)) {
        if (value == QX_OBJ_SENTINEL) {
            return mask_load(a, static_cast<ulab_ndarray_t*>(index));
        }
        mask_store(a, static_cast<ulab_ndarray_t*>(index), value);
        return qx_const_none;
    }
    ulab_ndarray_t* v = basic_view(a, index);
    if (value == QX_OBJ_SENTINEL) {
        // No axes left means that integers picked out one element, which is returned as a Python
        // number and not as a 0-d array.
        return v->ndim == 0 ? ulab_load_obj(v->dtype, v->data) : v;
    }
    ulab_assign(v, ulab_from_obj(value, 0));
    return qx_const_none;
}
