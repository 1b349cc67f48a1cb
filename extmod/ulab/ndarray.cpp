/*
 * The ndarray core: dtypes and element access, making arrays and views,
 * conversion from Python values, and the type record with its printing,
 * buffer and iteration. Operators, indexing and the functions live in their
 * own files.
 */
#include "extmod/ulab/ndarray.h"

#include <cmath>

#include "extmod/ulab/functions.h"
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objrange.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/state.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/translate/translate.h"

// ---- dtypes ----

namespace {

// Implements arrays as a small header over a block of bytes. The header keeps shape and strides in
// a fixed number of slots, filled from the last one back; ulab_set_shape writes them, ulab_new
// adds memory, and ulab_view shares another array's memory. Python values come in through measure
// and walk, which find the shape, settle the dtype and then store the elements. Single elements
// move through load and store functions chosen by dtype. Printing and tolist follow the strides,
// while code that wants one run of bytes first asks ulab_is_contiguous.
void dtype_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t kind) {
    auto* d = static_cast<const ulab_dtype_obj_t*>(o);
    qx_printf(print, kind == PRINT_STR ? "%q" : "dtype('%q')", d->name);
}

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(ulab_dtype_type, QX_QSTR_dtype, 0, QX_SLOT(print, dtype_print));

// constinit demands initialisation at compile time, so constant tables in other files can hold
// addresses of these entries. Their positions matter, because numpy_table picks them by index.
constinit const ulab_dtype_obj_t ulab_dtype_objs[6] = {
    {{&ulab_dtype_type}, ULAB_UINT8, QX_QSTR_uint8},   {{&ulab_dtype_type}, ULAB_INT8, QX_QSTR_int8},
    {{&ulab_dtype_type}, ULAB_UINT16, QX_QSTR_uint16}, {{&ulab_dtype_type}, ULAB_INT16, QX_QSTR_int16},
    {{&ulab_dtype_type}, ULAB_FLOAT, QX_QSTR_float32}, {{&ulab_dtype_type}, ULAB_BOOL, QX_QSTR_bool},
};

// Returns the address of the shared entry, so an array's dtype is the very object a script gets as
// numpy.uint8. An unknown code can only come from a broken header or a wrong internal call, hence
// the fatal error rather than a Python exception. Code 0 means "not given" elsewhere and must not
// get here.
qx_obj_t ulab_dtype_obj(uint8_t dtype) {
    for (const auto& d : ulab_dtype_objs) {
        if (d.code == dtype) {
            return QX_OBJ_FROM_PTR(&d);
        }
    }
    qx_fatal_programming_error();
}

const char* ulab_dtype_name(uint8_t dtype) {
    return qstr_str(static_cast<const ulab_dtype_obj_t*>(ulab_dtype_obj(dtype))->name);
}

// The default covers both 8-bit integers and bool, which takes one byte per element.
size_t ulab_dtype_size(uint8_t dtype) {
    switch (dtype) {
        case ULAB_UINT16:
        case ULAB_INT16:
            return 2;
        case ULAB_FLOAT:
            return 4;
        default:
            return 1;
    }
}

// Bool is left out on purpose of the test: callers get false for it although it is stored as a
// byte.
bool ulab_dtype_is_int(uint8_t dtype) {
    return dtype == ULAB_UINT8 || dtype == ULAB_INT8 || dtype == ULAB_UINT16 || dtype == ULAB_INT16;
}

// Finds the dtype that holds the values of both operands. Bool gives way to the other type and
// float wins over integers. Among integers, uint8 with uint16 gives uint16, uint8 with int8 gives
// int16, and uint16 with int8 gives float.
uint8_t ulab_promote(uint8_t a, uint8_t b) {
    if (a == b || b == ULAB_BOOL) {
        return a;
    }
    if (a == ULAB_BOOL) {
        return b;
    }
    if (a == ULAB_FLOAT || b == ULAB_FLOAT) {
        return ULAB_FLOAT;
    }
    // Two different integer types remain here, as equal pairs, bool and float have already
    // returned.
    bool a_signed = a == ULAB_INT8 || a == ULAB_INT16;
    bool b_signed = b == ULAB_INT8 || b == ULAB_INT16;
    size_t wide = QX_MAX(ulab_dtype_size(a), ulab_dtype_size(b));
    if (a_signed == b_signed) {
        return wide == 2 ? uint8_t{a_signed ? ULAB_INT16 : ULAB_UINT16} : a;
    }
    // Mixed signs need a signed type wider than the unsigned one.
    uint8_t unsigned_one = a_signed ? b : a;
    // The 255 of uint8 fits int16, but the 65535 of uint16 does not and there is no 32-bit integer
    // dtype. A float32 holds all 16-bit integers exactly, so it takes over.
    return unsigned_one == ULAB_UINT8 ? ULAB_INT16 : ULAB_FLOAT;
}

// None and a missing argument both select the caller's default. Of Python's own types, float and
// bool are matched by identity; int is not, so passing it raises TypeError.
uint8_t ulab_dtype_arg(qx_obj_t arg, uint8_t dflt) {
    if (arg == qx_const_none || arg == QX_OBJ_NULL) {
        return dflt;
    }
    if (qx_obj_is_type(arg, &ulab_dtype_type)) {
        return static_cast<const ulab_dtype_obj_t*>(arg)->code;
    }
    if (arg == QX_OBJ_FROM_PTR(&qx_type_float)) {
        return ULAB_FLOAT;
    }
    if (arg == QX_OBJ_FROM_PTR(&qx_type_bool)) {
        return ULAB_BOOL;
    }
    qx_raise_TypeError(QX_ERROR_TEXT("data type not understood"));
}

// ---- element access ----

namespace {

// Copies bytes instead of casting the pointer, so the address need not be aligned for T and the
// aliasing rules hold. The compiler normally reduces this to a plain load.
template <class T>
T load_raw(const uint8_t* p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
void store_raw(uint8_t* p, T v) {
    memcpy(p, &v, sizeof v);
}

// A float that no int32 holds (NaN, the infinities, huge values) converts to 0 rather than to undefined behaviour.
int32_t float_to_int(float f) {
    // The test is written as a negation because comparisons with NaN are false, which sends NaN to
    // the 0 branch. The upper bound must be strict: 2147483648 is exact as a float but one more
    // than int32 can hold.
    if (!(f > -2147483648.0f && f < 2147483648.0f)) {
        return 0;
    }
    return static_cast<int32_t>(f);
}

template <class T>
int32_t load_int(const uint8_t* p) {
    // Floats need the range check before they become integers. The integer types widen to int32
    // without loss, so an int8 byte of 0xFF arrives as -1 and a uint8 one as 255.
    if constexpr (std::is_same_v<T, float>) {
        return float_to_int(load_raw<float>(p));
    } else {
        return load_raw<T>(p);
    }
}
template <class T>
float load_float(const uint8_t* p) {
    return static_cast<float>(load_raw<T>(p));
}
// Values too large for T keep their low bits: 300 stored as uint8 becomes 44, and -1 becomes 255.
template <class T>
void store_int(uint8_t* p, int32_t v) {
    store_raw<T>(p, static_cast<T>(v));
}
template <class T>
void store_float(uint8_t* p, float v) {
    // Integer types go through int32 first, since converting an out-of-range float straight to a
    // narrow type is undefined. So 300.7 becomes 300 and then 44 in a uint8 element.
    if constexpr (std::is_same_v<T, float>) {
        store_raw<float>(p, v);
    } else {
        store_raw<T>(p, static_cast<T>(float_to_int(v)));
    }
}
// Compares with zero instead of narrowing: 256 has to store as 1, while a cast to one byte would
// make it 0.
void store_bool_int(uint8_t* p, int32_t v) { *p = v != 0; }
void store_bool_float(uint8_t* p, float v) { *p = v != 0.0f; }

// Calls f with a value of the C type of dtype (bool is its byte).
template <class F>
auto with_ctype(uint8_t dtype, F&& f) {
    // The zero passed to f serves for its type alone; a generic lambda recovers it with decltype.
    // All branches must return one type, which is why the lambdas below spell out their return
    // types.
    switch (dtype) {
        case ULAB_INT8:
            return f(int8_t{});
        case ULAB_UINT16:
            return f(uint16_t{});
        case ULAB_INT16:
            return f(int16_t{});
        case ULAB_FLOAT:
            return f(float{});
        default:
            return f(uint8_t{});
    }
}

}  // namespace

// Lets a loop choose the conversion once and then call through the pointer for each element. Bool
// has no case of its own and reads as its byte.
ulab_load_int_t ulab_loader_int(uint8_t dtype) {
    return with_ctype(dtype, [](auto t) -> ulab_load_int_t { return load_int<decltype(t)>; });
}
ulab_load_float_t ulab_loader_float(uint8_t dtype) {
    return with_ctype(dtype, [](auto t) -> ulab_load_float_t { return load_float<decltype(t)>; });
}
ulab_store_int_t ulab_storer_int(uint8_t dtype) {
    // Bool has to be caught before with_ctype, whose default would treat it as uint8 and store a 2
    // as 2 rather than 1.
    if (dtype == ULAB_BOOL) {
        return store_bool_int;
    }
    return with_ctype(dtype, [](auto t) -> ulab_store_int_t { return store_int<decltype(t)>; });
}
ulab_store_float_t ulab_storer_float(uint8_t dtype) {
    if (dtype == ULAB_BOOL) {
        return store_bool_float;
    }
    return with_ctype(dtype, [](auto t) -> ulab_store_float_t { return store_float<decltype(t)>; });
}

// Integer elements are at most 16 bits wide, so they fit a small int and need no heap object.
qx_obj_t ulab_load_obj(uint8_t dtype, const uint8_t* p) {
    if (dtype == ULAB_FLOAT) {
        return qx_obj_new_float(load_raw<float>(p));
    }
    if (dtype == ULAB_BOOL) {
        return qx_obj_new_bool(*p != 0);
    }
    return QX_OBJ_NEW_SMALL_INT(ulab_loader_int(dtype)(p));
}

// Writes one Python value into one element: a one-element array is first unwrapped, then an
// integer conversion is tried, then a float one. The value is converted before p is written, so a
// conversion error leaves the element as it was.
void ulab_store_obj(uint8_t dtype, uint8_t* p, qx_obj_t value) {
    if (ulab_is_ndarray(value)) {
        auto* a = static_cast<ulab_ndarray_t*>(value);
        // Any shape will do as long as it holds exactly one element, (1, 1) included; data then
        // points straight at it. An empty array is refused as well.
        if (a->size != 1) {
            qx_raise_ValueError(QX_ERROR_TEXT("setting an array element with a sequence"));
        }
        value = ulab_load_obj(a->dtype, a->data);
    }
    qx_int_t i;
    // A float dtype skips this path even for integers. A value such as 3.7 going into an integer
    // dtype takes the float path below and is cut to 3.
    if (qx_obj_get_int_maybe(value, &i) && dtype != ULAB_FLOAT) {
        ulab_storer_int(dtype)(p, static_cast<int32_t>(i));
        return;
    }
    qx_float_t f;
    if (!qx_obj_get_float_maybe(value, &f)) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("can't convert %s to %s"), qx_obj_get_type_str(value),
                                ulab_dtype_name(dtype));
    }
    ulab_storer_float(dtype)(p, f);
}

// ---- making arrays ----

size_t ulab_set_shape(ulab_ndarray_t* a, size_t ndim, const size_t* shape) {
    // Fills shape and strides for a gapless row-major layout, and needs itemsize set beforehand.
    // Dimensions sit at the end of the slots: for shape (2, 3) with 2-byte items, the last slot
    // gets length 3 and stride 2, the one before length 2 and stride 6, and the unused leading
    // slots length 1. The limit check must stay first, as the index arithmetic below relies on it.
    // Data and owner are not touched.
    if (ndim > ULAB_MAX_DIMS) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("maximum number of dimensions is %d"), int(ULAB_MAX_DIMS));
    }
    a->ndim = static_cast<uint8_t>(ndim);
    size_t n = 1;
    size_t stride = a->itemsize;
    for (size_t k = ULAB_MAX_DIMS; k-- > 0;) {
        size_t len = k >= ULAB_MAX_DIMS - ndim ? shape[k - (ULAB_MAX_DIMS - ndim)] : 1;
        a->shape[k] = len;
        a->strides[k] = static_cast<int32_t>(stride);
        // A zero length makes the element count 0 but counts as 1 for the stride, so strides stay
        // nonzero. Strides are kept as int32, so a layout beyond that is reported as a failed
        // allocation, just like a product that overflows.
        if (__builtin_mul_overflow(n, len, &n) || __builtin_mul_overflow(stride, QX_MAX<size_t>(len, 1), &stride) ||
            stride > INT32_MAX) {
            m_malloc_fail(SIZE_MAX);
        }
    }
    // Stored last because callers such as ndarray_flatten pass the address of this very field as
    // the shape; an earlier write could change the length before it is read.
    a->size = n;
    return n;
}

static ulab_ndarray_t* alloc_header(uint8_t dtype) {
    auto* a = qx_obj_malloc<ulab_ndarray_t>(&ulab_ndarray_type);
    // Sets itemsize because ulab_set_shape starts its strides from it. The shape, data and owner
    // are left for the caller to fill in.
    a->dtype = dtype;
    a->itemsize = static_cast<uint8_t>(ulab_dtype_size(dtype));
    a->writable = 1;
    return a;
}

ulab_ndarray_t* ulab_new(uint8_t dtype, size_t ndim, const size_t* shape) {
    ulab_ndarray_t* a = alloc_header(dtype);
    size_t n = ulab_set_shape(a, ndim, shape);
    // One spare byte keeps an empty array's block a real allocation. The
    // elements hold no pointers: the collector does not scan them.
    size_t bytes = m_array_bytes(n, a->itemsize);
    // Leaves room for the spare byte: without this check, adding 1 to SIZE_MAX would wrap to a
    // request for 0 bytes.
    if (bytes >= SIZE_MAX - 1) {
        m_malloc_fail(bytes);
    }
    a->data = static_cast<uint8_t*>(m_malloc_helper(bytes + 1, M_MALLOC_RAISE_ERROR));
    // The owner is what keeps the memory reachable: the block itself here, the source array in a
    // view. A view's data may point into the middle of a block, so data alone is not to be relied
    // on for that.
    a->owner = a->data;
    return a;
}

ulab_ndarray_t* ulab_new_1d(uint8_t dtype, size_t n) { return ulab_new(dtype, 1, &n); }

// Takes over the lengths but not the strides, so the result is gapless even when the model array
// is a stepped or transposed view.
ulab_ndarray_t* ulab_new_like(uint8_t dtype, const ulab_ndarray_t* shape_of) {
    return ulab_new(dtype, shape_of->ndim, shape_of->shape + ulab_slot(shape_of->ndim, 0));
}

// Copies the header, including the writable flag, and shares the elements: a write through either
// array shows in the other. Shape and strides can then be changed on the view without touching the
// source.
ulab_ndarray_t* ulab_view(ulab_ndarray_t* a) {
    auto* v = qx_obj_malloc<ulab_ndarray_t>(&ulab_ndarray_type);
    *v = *a;
    v->owner = a;
    return v;
}

// True when the elements lie in row-major order without gaps, so that data can be used as one flat
// run. Shape (2, 3) of 2-byte items needs strides 6 and 2; its transpose has 2 and 6 and fails at
// the last slot.
bool ulab_is_contiguous(const ulab_ndarray_t* a) {
    int32_t stride = a->itemsize;
    for (size_t k = ULAB_MAX_DIMS; k-- > 0;) {
        // The stride of a dimension of length 1 is never stepped along, so it may hold any value.
        if (a->shape[k] != 1 && a->strides[k] != stride) {
            return false;
        }
        stride *= static_cast<int32_t>(a->shape[k]);
    }
    return true;
}

// The result has its own writable memory in row-major order, whatever the layout of the source;
// ulab_assign does the conversion between dtypes.
ulab_ndarray_t* ulab_copy_as(const ulab_ndarray_t* a, uint8_t dtype) {
    ulab_ndarray_t* c = ulab_new_like(dtype, a);
    ulab_assign(c, a);
    return c;
}

// Called from long loops so that background work and an interrupt still get their turn. It may
// raise, so a caller must not hold anything that needs explicit release across it. The relaxed
// load keeps the usual case cheap.
void ulab_checkpoint() {
    if (background_callback_pending()) {
        background_callback_run_all();
    }
    if (QX_STATE_THREAD(qx_pending_exception).load(std::memory_order_relaxed) != QX_OBJ_NULL) {
        qx_handle_pending(QX_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
    }
}

// Skips the unused leading slots, so a script sees just the real dimensions; a zero-dimensional
// array gives an empty tuple.
qx_obj_t ulab_shape_tuple(const ulab_ndarray_t* a) {
    qx_obj_t items[ULAB_MAX_DIMS];
    for (size_t k = 0; k < a->ndim; ++k) {
        items[k] = QX_OBJ_NEW_SMALL_INT(a->shape[ulab_slot(a->ndim, k)]);
    }
    return qx_obj_new_tuple(a->ndim, items);
}

static size_t dim_arg(qx_obj_t o) {
    qx_int_t n = qx_obj_get_int(o);
    // Checked while the number is still signed, since the cast would turn -1 into a huge length.
    if (n < 0) {
        qx_raise_ValueError(QX_ERROR_TEXT("negative dimensions are not allowed"));
    }
    return static_cast<size_t>(n);
}

// Accepts 5 as well as (5,), and an empty tuple for zero dimensions. The caller's array must have
// room for ULAB_MAX_DIMS lengths; the count is checked before the first write to it.
size_t ulab_shape_arg(qx_obj_t arg, size_t* shape) {
    if (qx_obj_is_int(arg)) {
        shape[0] = dim_arg(arg);
        return 1;
    }
    size_t n;
    qx_obj_t* items;
    qx_obj_get_array(arg, &n, &items);
    if (n > ULAB_MAX_DIMS) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("maximum number of dimensions is %d"), int(ULAB_MAX_DIMS));
    }
    for (size_t k = 0; k < n; ++k) {
        shape[k] = dim_arg(items[k]);
    }
    return n;
}

// ---- from Python values ----

namespace {

// Lists and tuples alone count as nesting. Anything else, a string for instance, is treated as a
// single element and has to convert to a number.
bool is_sequence(qx_obj_t o) {
    return qx_obj_is_type(o, &qx_type_list) || qx_obj_is_type(o, &qx_type_tuple);
}

// The dtype a Python number needs on its own: bool, or float for anything else.
uint8_t value_dtype(qx_obj_t o) {
    // Bools are tested first, because as numbers they would otherwise come out as float.
    if (o == qx_const_true || o == qx_const_false) {
        return ULAB_BOOL;
    }
    if (ulab_is_ndarray(o)) {
        return static_cast<ulab_ndarray_t*>(o)->dtype;
    }
    qx_float_t f;
    if (!qx_obj_get_float_maybe(o, &f)) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("can't convert %s to an array element"), qx_obj_get_type_str(o));
    }
    return ULAB_FLOAT;
}

// What measure finds out about nested input. The lengths start at index 0 with the outermost
// dimension, unlike an array header, where they are pushed to the last slots.
struct nested_t {
    size_t ndim;
    size_t shape[ULAB_MAX_DIMS];
    uint8_t dtype;
};

[[noreturn]] void raise_ragged() {
    qx_raise_ValueError(QX_ERROR_TEXT("setting an array element with a sequence: the shape is inhomogeneous"));
}

// The shape along the first items, then every item checked against it.
void measure(qx_obj_t o, nested_t* n) {
    // Follows the first item at each level and looks at no others: [[1, 2, 3], [4, 5]] measures as
    // (2, 3), and walk then rejects the second row.
    n->ndim = 0;
    while (is_sequence(o)) {
        if (n->ndim == ULAB_MAX_DIMS) {
            qx_raise_ValueError_varg(QX_ERROR_TEXT("maximum number of dimensions is %d"), int(ULAB_MAX_DIMS));
        }
        size_t len;
        qx_obj_t* items;
        qx_obj_get_array(o, &len, &items);
        n->shape[n->ndim++] = len;
        // There is no first item to follow, so the shape ends here: [] gives (0) and [[], []]
        // gives (2, 0).
        if (len == 0) {
            return;
        }
        o = items[0];
    }
    // An array found at the bottom adds its own dimensions, so a list of two arrays of shape (3)
    // measures as (2, 3).
    if (ulab_is_ndarray(o)) {
        auto* a = static_cast<ulab_ndarray_t*>(o);
        if (n->ndim + a->ndim > ULAB_MAX_DIMS) {
            qx_raise_ValueError_varg(QX_ERROR_TEXT("maximum number of dimensions is %d"), int(ULAB_MAX_DIMS));
        }
        for (size_t k = 0; k < a->ndim; ++k) {
            n->shape[n->ndim++] = a->shape[ulab_slot(a->ndim, k)];
        }
    }
}

// Walks the items at depth d, checks their shape and fills the dtype (when
// infer) or the elements (when out is given).
void walk(qx_obj_t o, const nested_t* n, size_t d, bool infer, uint8_t* dtype, ulab_ndarray_t* out, size_t* at) {
    // Runs in one of two modes. The inferring pass uses dtype and may get null for out and at; the
    // storing pass uses out and at, where at counts the elements written so far. That count works
    // as an offset because out is a new gapless array and the items are visited in row-major
    // order.
    if (d < n->ndim && is_sequence(o)) {
        size_t len;
        qx_obj_t* items;
        qx_obj_get_array(o, &len, &items);
        if (len != n->shape[d]) {
            raise_ragged();
        }
        for (size_t i = 0; i < len; ++i) {
            walk(items[i], n, d + 1, infer, dtype, out, at);
        }
        return;
    }
    // Nesting goes deeper here than along the first items, as in [1, [2]].
    if (is_sequence(o)) {
        raise_ragged();
    }
    if (ulab_is_ndarray(o)) {
        auto* a = static_cast<ulab_ndarray_t*>(o);
        // The array must supply exactly the dimensions still open at this depth, with the same
        // lengths. The comparison starts at its first used slot because the two shapes are aligned
        // differently.
        if (a->ndim != n->ndim - d ||
            memcmp(a->shape + ulab_slot(a->ndim, 0), n->shape + d, a->ndim * sizeof(size_t)) != 0) {
            raise_ragged();
        }
        // A dtype of 0 means that nothing has been seen yet, so the first item sets it and later
        // ones are promoted against it.
        if (infer) {
            *dtype = *dtype == 0 ? a->dtype : ulab_promote(*dtype, a->dtype);
        } else {
            // A temporary header on the stack that describes the stretch of out this array fills.
            // With it, ulab_assign can deal with the source's strides and dtype as in any other
            // assignment.
            ulab_ndarray_t part = *out;
            part.ndim = a->ndim;
            memcpy(part.shape, a->shape, sizeof part.shape);
            ulab_set_shape(&part, a->ndim, a->shape + ulab_slot(a->ndim, 0));
            part.data = out->data + *at * out->itemsize;
            ulab_assign(&part, a);
            *at += a->size;
        }
        return;
    }
    // A plain number where a list was expected, as in [[1], 2].
    if (d != n->ndim) {
        raise_ragged();
    }
    if (infer) {
        // In [True, 2] the first item gives bool and the second float, so the result is a float
        // array; [True, False] stays bool.
        uint8_t v = value_dtype(o);
        *dtype = *dtype == 0 ? v : ulab_promote(*dtype, v);
    } else {
        ulab_store_obj(out->dtype, out->data + *at * out->itemsize, o);
        ++*at;
    }
}

}  // namespace

// A dtype of 0 asks for inference. An array that already has the wanted dtype is returned itself,
// not copied, so a caller that means to write to the result must make its own copy.
ulab_ndarray_t* ulab_from_obj(qx_obj_t o, uint8_t dtype) {
    if (ulab_is_ndarray(o)) {
        auto* a = static_cast<ulab_ndarray_t*>(o);
        return dtype == 0 || dtype == a->dtype ? a : ulab_copy_as(a, dtype);
    }
    // The walk knows lists and tuples only, so a range is expanded first.
    if (qx_obj_is_type(o, &qx_type_range)) {
        o = qx_call_function_1(QX_OBJ_FROM_PTR(&qx_type_tuple), o);
    }
    nested_t n;
    measure(o, &n);
    // Inference needs a pass of its own, since the element size must be known before memory is
    // allocated. With a dtype given there is a single pass, and a ragged shape then shows up while
    // the array is being filled.
    if (dtype == 0) {
        uint8_t inferred = 0;
        walk(o, &n, 0, true, &inferred, nullptr, nullptr);
        // An integer list would be int64 in NumPy; the board has no such dtype.
        dtype = inferred == 0 ? uint8_t{ULAB_FLOAT} : inferred;
    }
    ulab_ndarray_t* a = ulab_new(dtype, n.ndim, n.shape);
    size_t at = 0;
    walk(o, &n, 0, false, nullptr, a, &at);
    return a;
}

// Gives a gapless float array that loops can index directly. It may be the caller's own array, so
// the result is for reading unless the caller copies it.
ulab_ndarray_t* ulab_as_float(qx_obj_t o) {
    ulab_ndarray_t* a = ulab_from_obj(o, 0);
    if (a->dtype == ULAB_FLOAT && ulab_is_contiguous(a)) {
        return a;
    }
    return ulab_copy_as(a, ULAB_FLOAT);
}

// ---- axes ----

void ulab_raise_axis(qx_int_t axis, size_t ndim) {
    qx_raise_ValueError_varg(QX_ERROR_TEXT("axis %d is out of bounds for array of dimension %d"), int(axis),
                             int(ndim));
}

size_t ulab_axis_arg(qx_obj_t axis, size_t ndim) {
    qx_int_t k = qx_obj_get_int(axis);
    // Negative axes count from the end: with 3 dimensions, -1 becomes 2, while -4 becomes -1 and
    // raises. The error names the axis as the script gave it. The result counts from the outermost
    // dimension and still has to go through ulab_slot.
    qx_int_t at = k < 0 ? k + static_cast<qx_int_t>(ndim) : k;
    if (at < 0 || at >= static_cast<qx_int_t>(ndim)) {
        ulab_raise_axis(k, ndim);
    }
    return static_cast<size_t>(at);
}

// ---- printing ----

namespace {

// Stays the same through the whole recursion. Whether to summarise is decided once from the total
// size; each dimension then decides for itself whether it is long enough to cut.
struct print_state_t {
    const qx_print_t* print;
    const ulab_ndarray_t* a;
    bool summarise;
    bool repr;
};

void print_element(const print_state_t* s, const uint8_t* p) {
    qx_obj_print_helper(s->print, ulab_load_obj(s->a->dtype, p), PRINT_REPR);
}

// Dimension d of the array (0 outermost) at p.
void print_dim(const print_state_t* s, size_t d, const uint8_t* p) {
    const ulab_ndarray_t* a = s->a;
    size_t slot = ulab_slot(a->ndim, d);
    size_t len = a->shape[slot];
    size_t edge = ulab_print_edgeitems();
    // Cuts only if that hides something: with 3 edge items, a length of 6 prints in full and a
    // length of 7 is shortened.
    bool cut = s->summarise && len > 2 * edge;
    qx_print_str(s->print, "[");
    for (size_t i = 0; i < len; ++i) {
        if (cut && i == edge) {
            qx_print_str(s->print, "...");
            // Moves to the last hidden item, so the loop's increment lands on the first one of the
            // tail. For length 1001 and edge 3, i becomes 997 and printing resumes at 998.
            i = len - edge - 1;
        } else if (d + 1 == a->ndim) {
            // The index is made signed before the multiplication; unsigned arithmetic would spoil
            // a negative stride.
            print_element(s, p + static_cast<int32_t>(i) * a->strides[slot]);
        } else {
            print_dim(s, d + 1, p + static_cast<int32_t>(i) * a->strides[slot]);
        }
        if (i + 1 == len) {
            break;
        }
        qx_print_str(s->print, s->repr ? "," : "");
        // One line break per dimension below this one, so rows of a matrix follow each other
        // directly and the blocks of a 3-d array are set apart by an empty line.
        for (size_t k = d + 1; k < a->ndim; ++k) {
            qx_print_str(s->print, "\n");
        }
        if (d + 1 == a->ndim) {
            qx_print_str(s->print, " ");
        } else {
            // Indents by the brackets still open, so that rows line up; repr adds 6 for the width
            // of "array(".
            for (size_t k = 0; k < d + 1 + (s->repr ? 6 : 0); ++k) {
                qx_print_str(s->print, " ");
            }
        }
    }
    qx_print_str(s->print, "]");
}

// The str form separates items with spaces, as in [1.0 2.0]; repr gives array([1.0, 2.0],
// dtype=float32). A zero-dimensional array prints its one element without brackets.
void ndarray_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t kind) {
    auto* a = static_cast<ulab_ndarray_t*>(o);
    print_state_t s = {print, a, a->size > ulab_print_threshold(), kind != PRINT_STR};
    if (s.repr) {
        qx_print_str(print, "array(");
    }
    if (a->ndim == 0) {
        print_element(&s, a->data);
    } else {
        print_dim(&s, 0, a->data);
    }
    if (s.repr) {
        qx_printf(print, ", dtype=%s)", ulab_dtype_name(a->dtype));
    }
}

}  // namespace

// ---- attributes and methods ----

namespace {

ulab_ndarray_t* self_of(qx_obj_t o) { return static_cast<ulab_ndarray_t*>(o); }

// Builds one list per dimension by recursion. Past the last dimension it returns the element
// itself, so a zero-dimensional array yields a plain number instead of a list.
qx_obj_t tolist_at(const ulab_ndarray_t* a, size_t d, const uint8_t* p) {
    if (d == a->ndim) {
        return ulab_load_obj(a->dtype, p);
    }
    size_t slot = ulab_slot(a->ndim, d);
    qx_obj_t list = qx_obj_new_list(0, nullptr);
    for (size_t i = 0; i < a->shape[slot]; ++i) {
        qx_obj_list_append(list, tolist_at(a, d + 1, p + static_cast<int32_t>(i) * a->strides[slot]));
    }
    return list;
}

qx_obj_t ndarray_tolist(qx_obj_t self) { return tolist_at(self_of(self), 0, self_of(self)->data); }
QX_DEFINE_CONST_FUN_OBJ_1(ndarray_tolist_obj, ndarray_tolist);

// May hand back the same array, so callers either just read the result or compare the pointers, as
// flat_of does.
ulab_ndarray_t* contiguous(ulab_ndarray_t* a) {
    return ulab_is_contiguous(a) ? a : ulab_copy_as(a, a->dtype);
}

// The bytes come out in row-major order in the machine's own byte order; a transposed or stepped
// array is gathered into a copy first.
qx_obj_t ndarray_tobytes(qx_obj_t self) {
    ulab_ndarray_t* a = contiguous(self_of(self));
    return qx_obj_new_bytes(a->data, a->size * a->itemsize);
}
QX_DEFINE_CONST_FUN_OBJ_1(ndarray_tobytes_obj, ndarray_tobytes);

qx_obj_t ndarray_copy(qx_obj_t self) { return ulab_copy_as(self_of(self), self_of(self)->dtype); }
QX_DEFINE_CONST_FUN_OBJ_1(ndarray_copy_obj, ndarray_copy);

// Copies even when the dtype stays the same, so the result never shares memory with the source.
// None keeps the current dtype.
qx_obj_t ndarray_astype(qx_obj_t self, qx_obj_t dtype) {
    return ulab_copy_as(self_of(self), ulab_dtype_arg(dtype, self_of(self)->dtype));
}
QX_DEFINE_CONST_FUN_OBJ_2(ndarray_astype_obj, ndarray_astype);

qx_obj_t ndarray_flatten(qx_obj_t self) {
    ulab_ndarray_t* c = ulab_copy_as(self_of(self), self_of(self)->dtype);
    ulab_set_shape(c, 1, &c->size);
    return c;
}
QX_DEFINE_CONST_FUN_OBJ_1(ndarray_flatten_obj, ndarray_flatten);

// Converts the value once into a buffer big enough for the widest dtype and then copies its bytes
// to the elements. A value that does not convert raises before the first element changes.
qx_obj_t ndarray_fill(qx_obj_t self, qx_obj_t value) {
    ulab_ndarray_t* a = self_of(self);
    uint8_t one[4];
    ulab_store_obj(a->dtype, one, value);
    ulab_each(a, [&](uint8_t* p) { memcpy(p, one, a->itemsize); });
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_2(ndarray_fill_obj, ndarray_fill);

// Works on a fresh copy, which has no gaps, so plain index arithmetic reaches each element. A
// 16-bit 0x1234 becomes 0x3412; one-byte types skip the inner loop and come back as a simple copy.
qx_obj_t ndarray_byteswap(qx_obj_t self) {
    ulab_ndarray_t* c = ulab_copy_as(self_of(self), self_of(self)->dtype);
    size_t w = c->itemsize;
    for (size_t i = 0; i < c->size; ++i) {
        uint8_t* p = c->data + i * w;
        for (size_t k = 0; k < w / 2; ++k) {
            uint8_t t = p[k];
            p[k] = p[w - 1 - k];
            p[w - 1 - k] = t;
        }
    }
    return c;
}
QX_DEFINE_CONST_FUN_OBJ_1(ndarray_byteswap_obj, ndarray_byteswap);

// The new shape for a reshape of n elements; one dimension may be -1.
size_t reshape_dims(qx_obj_t arg, size_t n, size_t* shape) {
    size_t len;
    qx_obj_t* items;
    // Wraps a lone integer so that reshape(6) and reshape((6,)) share the code below.
    qx_obj_t one[1] = {arg};
    if (qx_obj_is_int(arg)) {
        len = 1;
        items = one;
    } else {
        qx_obj_get_array(arg, &len, &items);
    }
    if (len > ULAB_MAX_DIMS) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("maximum number of dimensions is %d"), int(ULAB_MAX_DIMS));
    }
    size_t known = 1;
    // An index equal to len stands for "no -1 seen". A second -1 finds the place taken and falls
    // through to the error for negative lengths.
    size_t unknown = len;
    for (size_t k = 0; k < len; ++k) {
        qx_int_t v = qx_obj_get_int(items[k]);
        if (v == -1 && unknown == len) {
            unknown = k;
            shape[k] = 1;
            continue;
        }
        if (v < 0) {
            qx_raise_ValueError(QX_ERROR_TEXT("can only specify one unknown dimension"));
        }
        shape[k] = static_cast<size_t>(v);
        // On overflow the product sticks at the largest value, which no real element count
        // matches, so the final comparison rejects the shape.
        if (__builtin_mul_overflow(known, shape[k], &known)) {
            known = SIZE_MAX;
        }
    }
    // For 12 elements and (3, -1), known is 3 and the open length becomes 4. With (5, -1) the
    // division leaves a remainder, known stays 5 and the check below raises. The zero test guards
    // the division.
    if (unknown != len && known != 0 && n % known == 0) {
        shape[unknown] = n / known;
        known = n;
    }
    if (known != n) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("cannot reshape array of size %u into the shape given"),
                                 unsigned(n));
    }
    return len;
}

// Shares memory with the source when its elements are gapless and copies otherwise, so writes to
// the result reach the source in the first case only. The shape is checked before anything is
// allocated.
ulab_ndarray_t* reshaped(ulab_ndarray_t* a, qx_obj_t shape_arg) {
    size_t shape[ULAB_MAX_DIMS];
    size_t nd = reshape_dims(shape_arg, a->size, shape);
    ulab_ndarray_t* r = ulab_is_contiguous(a) ? ulab_view(a) : ulab_copy_as(a, a->dtype);
    ulab_set_shape(r, nd, shape);
    return r;
}

qx_obj_t ndarray_reshape(size_t n_args, const qx_obj_t* args) {
    // Supports both reshape((2, 3)) and reshape(2, 3): separate lengths are packed into a tuple,
    // and args[0] is the array itself.
    qx_obj_t shape = n_args == 2 ? args[1] : qx_obj_new_tuple(n_args - 1, args + 1);
    return reshaped(self_of(args[0]), shape);
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ndarray_reshape_obj, 2, 1 + ULAB_MAX_DIMS, ndarray_reshape);

// Sorts in place and returns None, along the last axis unless one is given. The array's own memory
// is changed, hence the check of the writable flag beforehand.
qx_obj_t ndarray_sort_method(size_t n_args, const qx_obj_t* args) {
    ulab_ndarray_t* a = self_of(args[0]);
    if (!a->writable) {
        qx_raise_ValueError(QX_ERROR_TEXT("assignment destination is read-only"));
    }
    ulab_sort_along(a, n_args > 1 ? args[1] : QX_OBJ_NEW_SMALL_INT(-1));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ndarray_sort_obj, 1, 2, ndarray_sort_method);

qx_obj_t ndarray_transpose_method(size_t n_args, const qx_obj_t* args) {
    return ulab_transpose(self_of(args[0]), n_args > 1 ? args[1] : qx_const_none);
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ndarray_transpose_obj, 1, 2, ndarray_transpose_method);

// Strides are reported in bytes: a gapless (2, 3) array of 2-byte items gives (6, 2).
qx_obj_t strides_tuple(const ulab_ndarray_t* a) {
    qx_obj_t items[ULAB_MAX_DIMS];
    for (size_t k = 0; k < a->ndim; ++k) {
        items[k] = QX_OBJ_NEW_SMALL_INT(a->strides[ulab_slot(a->ndim, k)]);
    }
    return qx_obj_new_tuple(a->ndim, items);
}

// A 1-d view when the elements are contiguous, else a 1-d copy.
qx_obj_t flat_of(ulab_ndarray_t* a) {
    ulab_ndarray_t* f = contiguous(a);
    // Setting the shape on the array itself would flatten the caller's object, so a gapless one
    // gets a view first; a copy is already private.
    f = f == a ? ulab_view(a) : f;
    ulab_set_shape(f, 1, &f->size);
    return f;
}

// Serves loads and stores. On a load dest[0] arrives null and receives the value; on a store
// dest[1] holds the new value, or null for a delete. Clearing dest[0] reports a finished store,
// and leaving it alone makes the runtime raise an attribute error.
void ndarray_attr(qx_obj_t self, qstr attr, qx_obj_t* dest) {
    ulab_ndarray_t* a = self_of(self);
    if (dest[0] != QX_OBJ_NULL) {
        if (attr == QX_QSTR_shape && dest[1] != QX_OBJ_NULL) {
            // The object must keep its memory, so it cannot fall back on a copy the way reshape
            // does.
            if (!ulab_is_contiguous(a)) {
                qx_raise_AttributeError(QX_ERROR_TEXT("incompatible shape for in-place modification"));
            }
            size_t shape[ULAB_MAX_DIMS];
            // Evaluating reshape_dims as an argument fills the shape before ulab_set_shape reads
            // it. If the shape does not fit, it raises first and the array keeps its old one.
            ulab_set_shape(a, reshape_dims(dest[1], a->size, shape), shape);
            dest[0] = QX_OBJ_NULL;
        }
        return;
    }
    switch (attr) {
        case QX_QSTR_shape:
            dest[0] = ulab_shape_tuple(a);
            return;
        case QX_QSTR_size:
            dest[0] = qx_obj_new_int(static_cast<qx_int_t>(a->size));
            return;
        case QX_QSTR_ndim:
            dest[0] = QX_OBJ_NEW_SMALL_INT(a->ndim);
            return;
        case QX_QSTR_dtype:
            dest[0] = ulab_dtype_obj(a->dtype);
            return;
        case QX_QSTR_itemsize:
            dest[0] = QX_OBJ_NEW_SMALL_INT(a->itemsize);
            return;
        case QX_QSTR_strides:
            dest[0] = strides_tuple(a);
            return;
        case QX_QSTR_T:
            dest[0] = ulab_transpose(a, qx_const_none);
            return;
        case QX_QSTR_flat:
            dest[0] = flat_of(a);
            return;
        default:
            dest[1] = QX_OBJ_SENTINEL;  // the methods are in the locals table
            return;
    }
}

// The reductions serve as methods too: the array is their first argument.
const qx_rom_map_elem_t ndarray_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_all), QX_ROM_PTR(&ulab_all_obj)},
    {QX_ROM_QSTR(QX_QSTR_any), QX_ROM_PTR(&ulab_any_obj)},
    {QX_ROM_QSTR(QX_QSTR_argmax), QX_ROM_PTR(&ulab_argmax_obj)},
    {QX_ROM_QSTR(QX_QSTR_argmin), QX_ROM_PTR(&ulab_argmin_obj)},
    {QX_ROM_QSTR(QX_QSTR_argsort), QX_ROM_PTR(&ulab_argsort_obj)},
    {QX_ROM_QSTR(QX_QSTR_cumsum), QX_ROM_PTR(&ulab_cumsum_obj)},
    {QX_ROM_QSTR(QX_QSTR_max), QX_ROM_PTR(&ulab_max_obj)},
    {QX_ROM_QSTR(QX_QSTR_mean), QX_ROM_PTR(&ulab_mean_obj)},
    {QX_ROM_QSTR(QX_QSTR_min), QX_ROM_PTR(&ulab_min_obj)},
    {QX_ROM_QSTR(QX_QSTR_prod), QX_ROM_PTR(&ulab_prod_obj)},
    {QX_ROM_QSTR(QX_QSTR_std), QX_ROM_PTR(&ulab_std_obj)},
    {QX_ROM_QSTR(QX_QSTR_sum), QX_ROM_PTR(&ulab_sum_obj)},
    {QX_ROM_QSTR(QX_QSTR_astype), QX_ROM_PTR(&ndarray_astype_obj)},
    {QX_ROM_QSTR(QX_QSTR_byteswap), QX_ROM_PTR(&ndarray_byteswap_obj)},
    {QX_ROM_QSTR(QX_QSTR_copy), QX_ROM_PTR(&ndarray_copy_obj)},
    {QX_ROM_QSTR(QX_QSTR_fill), QX_ROM_PTR(&ndarray_fill_obj)},
    {QX_ROM_QSTR(QX_QSTR_flatten), QX_ROM_PTR(&ndarray_flatten_obj)},
    {QX_ROM_QSTR(QX_QSTR_reshape), QX_ROM_PTR(&ndarray_reshape_obj)},
    {QX_ROM_QSTR(QX_QSTR_sort), QX_ROM_PTR(&ndarray_sort_obj)},
    {QX_ROM_QSTR(QX_QSTR_tobytes), QX_ROM_PTR(&ndarray_tobytes_obj)},
    {QX_ROM_QSTR(QX_QSTR_tolist), QX_ROM_PTR(&ndarray_tolist_obj)},
    {QX_ROM_QSTR(QX_QSTR_transpose), QX_ROM_PTR(&ndarray_transpose_obj)},
};
QX_DEFINE_CONST_DICT(ndarray_locals, ndarray_locals_table);

int ndarray_buffer(qx_obj_t self, qx_buffer_info_t* info, qx_uint_t flags) {
    ulab_ndarray_t* a = self_of(self);
    // A buffer is described by just an address and a length, so elements with gaps cannot be
    // offered. The caller's flag decides whether refusal raises an error or returns 1.
    if (!ulab_is_contiguous(a) || ((flags & QX_BUFFER_WRITE) && !a->writable)) {
        if (flags & QX_BUFFER_RAISE_IF_UNSUPPORTED) {
            qx_raise_ValueError(QX_ERROR_TEXT("ndarray is not contiguous or not writable"));
        }
        return 1;
    }
    info->buf = a->data;
    info->len = a->size * a->itemsize;
    // The dtype codes double as buffer type codes; bool is presented as unsigned bytes.
    info->typecode = a->dtype == ULAB_BOOL ? 'B' : a->dtype;
    return 0;
}

// ndarray(shape, dtype=float) makes a zeroed array, as NumPy's constructor makes an empty one.
qx_obj_t ndarray_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    // These indexes must match the row order of the table that follows.
    enum { ARG_shape, ARG_dtype };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_shape, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_dtype, QX_ARG_OBJ, QX_ROM_NONE},
    };
    qx_arg_val_t vals[2];
    qx_arg_parse_all_kw_array(n_args, n_kw, args, 2, allowed_args, vals);
    size_t shape[ULAB_MAX_DIMS];
    size_t nd = ulab_shape_arg(vals[ARG_shape].u_obj, shape);
    return ulab_new(ulab_dtype_arg(vals[ARG_dtype].u_obj, ULAB_FLOAT), nd, shape);
}

}  // namespace

// Comparison works element by element, so the flags tell the runtime to ask this type even when
// the other operand is of another type, to treat != as its own operation, and not to assume that
// an array equals itself. Iteration uses plain subscripts 0, 1, 2 and so on, so ulab_subscr must
// raise IndexError at the end for a loop to stop.
QX_DEFINE_CONST_OBJ_TYPE(ulab_ndarray_type, QX_QSTR_ndarray,
                         QX_TYPE_FLAG_EQ_CHECKS_OTHER_TYPE | QX_TYPE_FLAG_EQ_HAS_NEQ_TEST | QX_TYPE_FLAG_EQ_NOT_REFLEXIVE, QX_SLOT(make_new, ndarray_make_new),
                         QX_SLOT(print, ndarray_print), QX_SLOT(unary_op, ulab_unary_op),
                         QX_SLOT(binary_op, ulab_binary_op), QX_SLOT(attr, ndarray_attr),
                         QX_SLOT(subscr, ulab_subscr), QX_SLOT_ITER_GETITER(qx_obj_generic_subscript_getiter),
                         QX_SLOT(buffer, ndarray_buffer), QX_SLOT(locals_dict, &ndarray_locals));
