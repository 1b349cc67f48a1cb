/*
 * Making arrays: from Python values, from buffers, filled, ranges, spaced
 * values, identity and diagonal matrices, and joining arrays.
 *
 * NumPy gives int64 for Python ints where no dtype is named; the board has no
 * such dtype, so array() of ints and full() with an int make float arrays, and
 * arange() of ints makes int16 when every value fits, else float.
 */
#include <cmath>

#include "extmod/ulab/functions.h"
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objint.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Builds arrays for Python callers, from values, shapes, ranges, buffers or other arrays. An entry
// point parses its arguments into an args table, settles the dtype (through ulab_dtype_arg where
// the caller may name one), takes an array from ulab_new or ulab_new_1d, and fills it through a
// storer chosen for that dtype or by copying raw bytes. zeros, ones and full meet in filled;
// linspace and logspace meet in spaced_args and spaced. Code that writes only the nonzero
// elements, as eye and diag do, rests on ulab_new handing out zeroed storage. frombuffer differs
// in that its array points into the caller's memory.
const qx_arg_t object_dtype_args[] = {
    {QX_QSTR_object, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
    {QX_QSTR_dtype, QX_ARG_OBJ, QX_ROM_NONE},
};

}  // namespace

static qx_obj_t ulab_array(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    qx_arg_val_t args[2];
    qx_arg_parse_all(n_args, pos, kw, 2, object_dtype_args, args);
    // A default of 0 stands for no dtype named, which leaves the choice to ulab_from_obj.
    uint8_t dtype = ulab_dtype_arg(args[1].u_obj, 0);
    ulab_ndarray_t* a = ulab_from_obj(args[0].u_obj, dtype);
    // ulab_from_obj can hand back its very argument when no conversion is needed. array() must
    // give the caller separate elements, so that case alone is copied; a result that is already
    // new is not copied twice.
    return a == args[0].u_obj ? ulab_copy_as(a, a->dtype) : a;
}
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_array_obj, 1, ulab_array);

static qx_obj_t ulab_asarray(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    qx_arg_val_t args[2];
    qx_arg_parse_all(n_args, pos, kw, 2, object_dtype_args, args);
    // Unlike array(), this returns what ulab_from_obj gives, so the result may be the argument
    // itself and a write to one is then seen in the other.
    return ulab_from_obj(args[0].u_obj, ulab_dtype_arg(args[1].u_obj, 0));
}
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_asarray_obj, 1, ulab_asarray);

namespace {

// Makes an array of the given shape, with value in each element. QX_OBJ_NULL as value means no
// fill at all: the elements stay as ulab_new left them, which is what zeros relies on.
ulab_ndarray_t* filled(qx_obj_t shape_arg, uint8_t dtype, qx_obj_t value) {
    size_t shape[ULAB_MAX_DIMS];
    size_t nd = ulab_shape_arg(shape_arg, shape);
    ulab_ndarray_t* a = ulab_new(dtype, nd, shape);
    if (value != QX_OBJ_NULL) {
        uint8_t one[4];
        // The value is converted to the dtype once, into a buffer of four bytes, and its bytes are
        // then repeated. A value that can't be stored fails here, before any element is written.
        // An itemsize above four would need a larger buffer.
        ulab_store_obj(dtype, one, value);
        for (size_t i = 0; i < a->size; ++i) {
            memcpy(a->data + i * a->itemsize, one, a->itemsize);
        }
    }
    return a;
}

// The common argument parsing of zeros and ones, which take the same shape and dtype and differ
// only in the value passed on to filled. The dtype is float unless named.
qx_obj_t shaped(size_t n_args, const qx_obj_t* pos, qx_map_t* kw, qx_obj_t value) {
    static const qx_arg_t allowed[] = {
        {QX_QSTR_shape, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_dtype, QX_ARG_OBJ, QX_ROM_NONE},
    };
    qx_arg_val_t args[2];
    qx_arg_parse_all(n_args, pos, kw, 2, allowed, args);
    return filled(args[0].u_obj, ulab_dtype_arg(args[1].u_obj, ULAB_FLOAT), value);
}

}  // namespace

static qx_obj_t ulab_zeros(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    return shaped(n_args, pos, kw, QX_OBJ_NULL);
}
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_zeros_obj, 1, ulab_zeros);

static qx_obj_t ulab_ones(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    return shaped(n_args, pos, kw, QX_OBJ_NEW_SMALL_INT(1));
}
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_ones_obj, 1, ulab_ones);

static qx_obj_t ulab_full(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    static const qx_arg_t allowed[] = {
        {QX_QSTR_shape, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_fill_value, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_dtype, QX_ARG_OBJ, QX_ROM_NONE},
    };
    qx_arg_val_t args[3];
    qx_arg_parse_all(n_args, pos, kw, 3, allowed, args);
    qx_obj_t value = args[1].u_obj;
    // True and False are single objects, so comparing pointers is enough to recognise them:
    // full(3, True) makes a bool array, while full(3, 1) makes a float one.
    uint8_t dflt = value == qx_const_true || value == qx_const_false ? ULAB_BOOL : ULAB_FLOAT;
    return filled(args[0].u_obj, ulab_dtype_arg(args[2].u_obj, dflt), value);
}
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_full_obj, 1, ulab_full);

// A count of evenly spaced values, checked before the float becomes a size.
static size_t count_arg(double n) {
    // Written as a negated comparison so that NaN, for which every ordering test is false, also
    // gives 0. A negative count, from a range that runs the wrong way, gives an empty array.
    if (!(n >= 0)) {
        return 0;
    }
    // Converting a double too large for size_t is undefined in C++, so the limit is tested on the
    // double. Dividing by 4 also keeps the count times a four-byte element within size_t.
    if (n > static_cast<double>(SIZE_MAX / 4)) {
        m_malloc_fail(SIZE_MAX);
    }
    return static_cast<size_t>(n);
}

// Works out the number of elements first, then computes each from its index. arange(5, 0, -2)
// gives ceil(-5 / -2) = 3 elements: 5, 3, 1. The stop value is left out, as the rounding up shows:
// arange(0, 4, 2) gives exactly 2 elements, 0 and 2.
static qx_obj_t ulab_arange(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    static const qx_arg_t allowed[] = {
        {QX_QSTR_start, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_stop, QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_step, QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_dtype, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
    };
    qx_arg_val_t args[4];
    qx_arg_parse_all(n_args, pos, kw, 4, allowed, args);
    // With one argument, that argument is the stop and the start is 0, so arange(5) runs from 0 to
    // 4. The parser has put it in the start slot, hence the exchange here and on the next line.
    qx_obj_t start = args[1].u_obj == qx_const_none ? QX_OBJ_NEW_SMALL_INT(0) : args[0].u_obj;
    qx_obj_t stop = args[1].u_obj == qx_const_none ? args[0].u_obj : args[1].u_obj;
    qx_obj_t step = args[2].u_obj == qx_const_none ? QX_OBJ_NEW_SMALL_INT(1) : args[2].u_obj;
    double a = qx_obj_get_float(start);
    double b = qx_obj_get_float(stop);
    double s = qx_obj_get_float(step);
    // Must come before the division that gives the count.
    if (s == 0) {
        qx_raise_ZeroDivisionError();
    }
    size_t n = count_arg(std::ceil((b - a) / s));
    bool ints = qx_obj_is_int(start) && qx_obj_is_int(stop) && qx_obj_is_int(step);
    // The last element, not the stop, decides whether int16 is wide enough. arange(32766, 32768)
    // ends at 32767 and fits; arange(32766, 32770) ends at 32769 and becomes float. An empty range
    // uses the start, which avoids n - 1 wrapping below zero.
    double last = a + s * (n == 0 ? 0 : static_cast<double>(n - 1));
    // The values run steadily from a to last, so testing the two ends covers those between.
    bool small = ints && a >= -32768 && a <= 32767 && last >= -32768 && last <= 32767;
    uint8_t dtype = ulab_dtype_arg(args[3].u_obj, small ? ULAB_INT16 : ULAB_FLOAT);
    ulab_ndarray_t* out = ulab_new_1d(dtype, n);
    ulab_store_float_t store = ulab_storer_float(dtype);
    for (size_t i = 0; i < n; ++i) {
        // Multiplying the index by the step, in double, keeps rounding errors from adding up as
        // they would if the step were added again and again. The value is narrowed to float only
        // when it is stored; int16 values pass through a float exactly.
        store(out->data + i * out->itemsize, static_cast<float>(a + static_cast<double>(i) * s));
    }
    return out;
}
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_arange_obj, 1, ulab_arange);

namespace {

// What spaced needs to produce its samples: element i is start + i * step, taken as an exponent
// for logspace.
struct spaced_t {
    float start;
    float step;
    size_t n;
    uint8_t dtype;
};

// Parses the arguments of both linspace and logspace and reduces them to a start, a step and a
// count. The caller's log flag decides whether base may be given.
void spaced_args(size_t n_args, const qx_obj_t* pos, qx_map_t* kw, bool log, spaced_t* sp, float* base) {
    static const qx_arg_t allowed[] = {
        {QX_QSTR_start, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_stop, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_num, QX_ARG_INT, qx_arg_default_int(50)},
        {QX_QSTR_endpoint, QX_ARG_BOOL, qx_arg_default_bool(true)},
        {QX_QSTR_dtype, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_base, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
    };
    qx_arg_val_t args[6];
    qx_arg_parse_all(n_args, pos, kw, 6, allowed, args);
    // The count becomes a size_t below, where a negative number would turn into a huge one.
    if (args[2].u_int < 0) {
        qx_raise_ValueError(QX_ERROR_TEXT("Number of samples must be non-negative."));
    }
    // The table is shared, so the parser accepts base for linspace too; it has to be turned down
    // here.
    if (!log && args[5].u_obj != qx_const_none) {
        qx_arg_error_unimpl_kw();
    }
    *base = args[5].u_obj == qx_const_none ? 10.0f : qx_obj_get_float(args[5].u_obj);
    sp->n = static_cast<size_t>(args[2].u_int);
    sp->start = qx_obj_get_float(args[0].u_obj);
    float stop = qx_obj_get_float(args[1].u_obj);
    // With the endpoint there are n - 1 gaps, without it n. From 0 to 1 with num=5 the step is 1/4
    // with the endpoint and 1/5 without. Counts of 0 and 1 use a divisor of 1, which avoids
    // dividing by zero; a single sample is then just the start.
    size_t div = args[3].u_bool ? (sp->n > 1 ? sp->n - 1 : 1) : QX_MAX<size_t>(sp->n, 1);
    sp->step = (stop - sp->start) / static_cast<float>(div);
    sp->dtype = ulab_dtype_arg(args[4].u_obj, ULAB_FLOAT);
}

ulab_ndarray_t* spaced(const spaced_t& sp, float base, bool log) {
    ulab_ndarray_t* out = ulab_new_1d(sp.dtype, sp.n);
    ulab_store_float_t store = ulab_storer_float(sp.dtype);
    for (size_t i = 0; i < sp.n; ++i) {
        float v = sp.start + static_cast<float>(i) * sp.step;
        // For logspace the even spacing is in the exponents: start 0, stop 2 and num 3 give the
        // exponents 0, 1, 2 and, in base 10, the values 1, 10, 100.
        store(out->data + i * out->itemsize, log ? std::pow(base, v) : v);
    }
    return out;
}

}  // namespace

// Runs the two halves in order: spaced_args fills sp and base, which start out uninitialised, and
// spaced then reads them.
static qx_obj_t spaced_fun(size_t n_args, const qx_obj_t* pos, qx_map_t* kw, bool log) {
    spaced_t sp;
    float base;
    spaced_args(n_args, pos, kw, log, &sp, &base);
    return spaced(sp, base, log);
}

static qx_obj_t ulab_linspace(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    return spaced_fun(n_args, pos, kw, false);
}
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_linspace_obj, 1, ulab_linspace);

static qx_obj_t ulab_logspace(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    return spaced_fun(n_args, pos, kw, true);
}
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_logspace_obj, 1, ulab_logspace);

// Writes a one at column r + k of each row where that column exists. eye(2, 3, k=1) sets (0, 1)
// and (1, 2); a k beyond the matrix leaves it all zeros.
static qx_obj_t ulab_eye(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    static const qx_arg_t allowed[] = {
        {QX_QSTR_N, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_M, QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_k, QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_dtype, QX_ARG_OBJ, QX_ROM_NONE},
    };
    qx_arg_val_t args[4];
    qx_arg_parse_all(n_args, pos, kw, 4, allowed, args);
    qx_int_t rows = args[0].u_int;
    // Without M the matrix is square.
    qx_int_t cols = args[1].u_obj == qx_const_none ? rows : qx_obj_get_int(args[1].u_obj);
    if (rows < 0 || cols < 0) {
        qx_raise_ValueError(QX_ERROR_TEXT("negative dimensions are not allowed"));
    }
    size_t shape[2] = {static_cast<size_t>(rows), static_cast<size_t>(cols)};
    ulab_ndarray_t* out = ulab_new(ulab_dtype_arg(args[3].u_obj, ULAB_FLOAT), 2, shape);
    ulab_store_int_t store = ulab_storer_int(out->dtype);
    ulab_store_float_t storef = ulab_storer_float(out->dtype);
    for (qx_int_t r = 0; r < rows; ++r) {
        // Signed arithmetic, since a negative k puts the column of the first rows below zero;
        // those rows are skipped by the test that follows.
        qx_int_t c = r + args[2].u_int;
        if (c >= 0 && c < cols) {
            uint8_t* p = out->data + (static_cast<size_t>(r) * shape[1] + static_cast<size_t>(c)) * out->itemsize;
            // Float elements need the float storer; the other dtypes take the integer one.
            out->dtype == ULAB_FLOAT ? storef(p, 1.0f) : store(p, 1);
        }
    }
    return out;
}
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_eye_obj, 1, ulab_eye);

// Works both ways: a 1-d input becomes the k-th diagonal of a new square matrix, and a 2-d input
// has its k-th diagonal copied out. Positive k lies above the main diagonal, negative k below it.
// The dtype of the input is kept, so elements move as raw bytes.
static qx_obj_t ulab_diag(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    static const qx_arg_t allowed[] = {
        {QX_QSTR_v, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_k, QX_ARG_INT, qx_arg_default_int(0)},
    };
    qx_arg_val_t args[2];
    qx_arg_parse_all(n_args, pos, kw, 2, allowed, args);
    ulab_ndarray_t* v = ulab_from_obj(args[0].u_obj, 0);
    qx_int_t k = args[1].u_int;
    size_t off = static_cast<size_t>(k < 0 ? -k : k);
    if (v->ndim == 1) {
        size_t n = v->size;
        // Keeps n + off from wrapping around to a small size, into which the loop would write out
        // of bounds.
        if (off > SIZE_MAX / 2 - n) {
            m_malloc_fail(SIZE_MAX);
        }
        size_t shape[2] = {n + off, n + off};
        ulab_ndarray_t* out = ulab_new(v->dtype, 2, shape);
        for (size_t i = 0; i < n; ++i) {
            // The offset goes to the row or to the column, depending on the sign of k. Two
            // elements with k = 1 make a 3 by 3 matrix with values at (0, 1) and (1, 2); with k =
            // -1 they sit at (1, 0) and (2, 1).
            size_t r = k < 0 ? i + off : i;
            size_t c = k < 0 ? i : i + off;
            // The output is packed, so its place follows from the shape. The input may be a view
            // with gaps or a negative stride, so its stride is used, with the index cast to a
            // signed type to keep the product signed.
            memcpy(out->data + (r * shape[1] + c) * out->itemsize, v->data + static_cast<int32_t>(i) * v->strides[3],
                   v->itemsize);
        }
        return out;
    }
    if (v->ndim != 2) {
        qx_raise_ValueError(QX_ERROR_TEXT("Input must be 1- or 2-d."));
    }
    // Shapes are aligned to the end of the slots: a 2-d array has its rows in slot 2 and its
    // columns in slot 3.
    size_t rows = v->shape[2];
    size_t cols = v->shape[3];
    // The diagonal ends at whichever edge comes first. For 3 by 4 and k = 2 it is min(4 - 2, 3) =
    // 2 long: (0, 2) and (1, 3). An offset at or past the edge gives 0, tested first so that the
    // unsigned subtraction can't wrap.
    size_t n = k < 0 ? (off < rows ? QX_MIN(rows - off, cols) : 0) : (off < cols ? QX_MIN(cols - off, rows) : 0);
    ulab_ndarray_t* out = ulab_new_1d(v->dtype, n);
    for (size_t i = 0; i < n; ++i) {
        size_t r = k < 0 ? i + off : i;
        size_t c = k < 0 ? i : i + off;
        memcpy(out->data + i * out->itemsize,
               v->data + static_cast<int32_t>(r) * v->strides[2] + static_cast<int32_t>(c) * v->strides[3],
               v->itemsize);
    }
    return out;
}
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_diag_obj, 1, ulab_diag);

// Outside input: any buffer, any dtype, count and offset; every bound is
// checked before a pointer is made from them.
static qx_obj_t ulab_frombuffer(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    static const qx_arg_t allowed[] = {
        {QX_QSTR_buffer, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_dtype, QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_count, QX_ARG_INT, qx_arg_default_int(-1)},
        {QX_QSTR_offset, QX_ARG_INT, qx_arg_default_int(0)},
    };
    qx_arg_val_t args[4];
    qx_arg_parse_all(n_args, pos, kw, 4, allowed, args);
    uint8_t dtype = ulab_dtype_arg(args[1].u_obj, ULAB_FLOAT);
    qx_buffer_info_t info;
    // Write access is tried first, and read access only if that is refused. The outcome is kept in
    // the array's writable flag, by which ulab_subscr turns down assignments.
    bool writable = qx_get_buffer(args[0].u_obj, &info, QX_BUFFER_WRITE);
    if (!writable) {
        qx_get_buffer_raise(args[0].u_obj, &info, QX_BUFFER_READ);
    }
    size_t size = ulab_dtype_size(dtype);
    qx_int_t offset = args[3].u_int;
    // An offset equal to the length passes and leaves nothing available.
    if (offset < 0 || static_cast<size_t>(offset) > info.len) {
        qx_raise_ValueError(QX_ERROR_TEXT("offset must be non-negative and no greater than buffer length"));
    }
    size_t avail = info.len - static_cast<size_t>(offset);
    qx_int_t count = args[2].u_int;
    // A negative count, the default, means all the rest. Ten bytes with an offset of 2 and
    // two-byte elements give 4; nine bytes would leave a remainder and be refused.
    if (count < 0) {
        if (avail % size != 0) {
            qx_raise_ValueError(QX_ERROR_TEXT("buffer size must be a multiple of element size"));
        }
        count = static_cast<qx_int_t>(avail / size);
    } else if (static_cast<size_t>(count) > avail / size) {
        qx_raise_ValueError(QX_ERROR_TEXT("buffer is smaller than requested size"));
    }
    size_t n = static_cast<size_t>(count);
    // Made with no elements of its own; the shape and the data pointer are then set to describe
    // the caller's buffer.
    ulab_ndarray_t* a = ulab_new_1d(dtype, 0);
    ulab_set_shape(a, 1, &n);
    a->data = static_cast<uint8_t*>(info.buf) + offset;
    // The buffer object and its storage both: a bytearray that grows moves its items.
    qx_obj_t keep[2] = {args[0].u_obj, info.buf};
    a->owner = qx_obj_new_tuple(2, keep);
    a->writable = writable;
    return a;
}
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_frombuffer_obj, 1, ulab_frombuffer);

// Goes over the inputs twice: first to check shapes, add up the lengths and find the common dtype,
// then to copy each into its stretch of the output. Shapes (2, 3) and (4, 3) on axis 0 give (6,
// 3).
static qx_obj_t ulab_concatenate(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    static const qx_arg_t allowed[] = {
        {QX_QSTR_arrays, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_axis, QX_ARG_OBJ, {QX_ROM_INT(0)}},
    };
    qx_arg_val_t args[2];
    qx_arg_parse_all(n_args, pos, kw, 2, allowed, args);
    size_t n;
    qx_obj_t* items;
    qx_obj_get_array(args[0].u_obj, &n, &items);
    if (n == 0) {
        qx_raise_ValueError(QX_ERROR_TEXT("need at least one array to concatenate"));
    }
    ulab_ndarray_t* first = ulab_from_obj(items[0], 0);
    if (first->ndim == 0) {
        qx_raise_ValueError(QX_ERROR_TEXT("zero-dimensional arrays cannot be concatenated"));
    }
    size_t axis = ulab_axis_arg(args[1].u_obj, first->ndim);
    size_t slot = ulab_slot(first->ndim, axis);
    size_t shape[ULAB_MAX_DIMS];
    memcpy(shape, first->shape, sizeof shape);
    // The joined axis starts from 0 because the loop below counts the first array along with the
    // others.
    shape[slot] = 0;
    uint8_t dtype = first->dtype;
    for (size_t i = 0; i < n; ++i) {
        ulab_ndarray_t* a = ulab_from_obj(items[i], 0);
        for (size_t k = 0; k < ULAB_MAX_DIMS; ++k) {
            if (a->ndim != first->ndim || (k != slot && a->shape[k] != first->shape[k])) {
                qx_raise_ValueError(QX_ERROR_TEXT(
                    "all the input array dimensions except for the concatenation axis must match exactly"));
            }
        }
        if (__builtin_add_overflow(shape[slot], a->shape[slot], &shape[slot])) {
            m_malloc_fail(SIZE_MAX);
        }
        dtype = ulab_promote(dtype, a->dtype);
    }
    // The local shape has an entry for every slot, while ulab_new takes just the used ones, which
    // are the last ndim.
    ulab_ndarray_t* out = ulab_new(dtype, first->ndim, shape + ULAB_MAX_DIMS - first->ndim);
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        ulab_ndarray_t* a = ulab_from_obj(items[i], 0);
        // A copy of out's header, narrowed to one input's length along the axis and moved to where
        // that input starts. Its data pointer still leads into out, so ulab_assign writes the
        // result directly and converts to the promoted dtype.
        ulab_ndarray_t part = *out;
        part.shape[slot] = a->shape[slot];
        part.data = out->data + static_cast<int32_t>(at) * out->strides[slot];
        ulab_assign(&part, a);
        // Counts elements along the joined axis, not bytes; the stride above turns it into a byte
        // offset.
        at += a->shape[slot];
    }
    return out;
}
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_concatenate_obj, 1, ulab_concatenate);
