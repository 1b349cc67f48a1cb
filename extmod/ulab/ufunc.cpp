/*
 * Universal functions: the one-argument maths over floats (a Python number
 * gives a float, anything else a float array), rounding, the element-wise
 * two-argument functions that share the operators' loops, the bool tests,
 * where, nonzero, and vectorize for a Python function.
 */
#include <cmath>

#include "extmod/ulab/functions.h"
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objint.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

// An int is converted to float before fn sees it, so integers beyond 2^24 may be rounded first.
// Lists and other non-numbers go through ulab_map_float.
qx_obj_t ulab_math_apply(qx_obj_t x, ulab_float_fn_t fn) {
    if (qx_obj_is_float(x) || qx_obj_is_int(x)) {
        return qx_obj_new_float(fn(qx_obj_get_float(x)));
    }
    return ulab_map_float(x, fn);
}

namespace {

constexpr float PI = 3.14159265358979323846f;

// The parentheses make the factor a constant, leaving one multiplication per element.
float to_degrees(float x) { return x * (180.0f / PI); }
float to_radians(float x) { return x * (PI / 180.0f); }

}  // namespace

// Each line: the Python name and the float function.
#define ULAB_MATH(name, fn)                                                               \
    static float name##_f(float x) { return fn(x); }                                      \
    static qx_obj_t ulab_##name(qx_obj_t x) { return ulab_math_apply(x, name##_f); }          \
    QX_DEFINE_CONST_FUN_OBJ_1(ulab_##name##_obj, ulab_##name)

// This line yields sin_f, ulab_sin and ulab_sin_obj; the others follow the same pattern, so a new
// function needs one line here.
ULAB_MATH(sin, std::sin);
ULAB_MATH(cos, std::cos);
ULAB_MATH(tan, std::tan);
// Arguments outside -1 to 1 give NaN here and in arccos; nothing in this path turns that into a
// Python exception.
ULAB_MATH(arcsin, std::asin);
ULAB_MATH(arccos, std::acos);
ULAB_MATH(arctan, std::atan);
ULAB_MATH(sinh, std::sinh);
ULAB_MATH(cosh, std::cosh);
ULAB_MATH(tanh, std::tanh);
ULAB_MATH(arcsinh, std::asinh);
ULAB_MATH(arccosh, std::acosh);
ULAB_MATH(arctanh, std::atanh);
ULAB_MATH(exp, std::exp);
ULAB_MATH(expm1, std::expm1);
// The logarithms give minus infinity at 0 and NaN below it.
ULAB_MATH(log, std::log);
ULAB_MATH(log2, std::log2);
ULAB_MATH(log10, std::log10);
ULAB_MATH(sqrt, std::sqrt);
// ceil and floor answer floats as well, even for a Python int, because they share the path of the
// other functions.
ULAB_MATH(ceil, std::ceil);
ULAB_MATH(floor, std::floor);
ULAB_MATH(degrees, to_degrees);
ULAB_MATH(radians, to_radians);

namespace {

// NumPy rounds halves to even, as the default rounding mode does.
qx_obj_t ulab_around(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    static const qx_arg_t allowed[] = {
        {QX_QSTR_a, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_decimals, QX_ARG_INT, qx_arg_default_int(0)},
    };
    qx_arg_val_t args[2];
    qx_arg_parse_all(n_args, pos, kw, 2, allowed, args);
    ulab_ndarray_t* a = ulab_copy_as(ulab_from_obj(args[0].u_obj, 0), ULAB_FLOAT);
    // The limits keep the scale a finite, nonzero float: 10^38 still fits, while 10^39 would be
    // infinity.
    float scale = std::pow(10.0f, static_cast<float>(qx_arg_validate_int_range(args[1].u_int, -38, 38, QX_QSTR_decimals)));
    for (size_t i = 0; i < a->size; ++i) {
        float v;
        memcpy(&v, a->data + 4 * i, 4);
        // With decimals = 1, 2.25 becomes 22.5, rounds to the even 22 and ends as 2.2. With
        // decimals = -2, 1234 becomes 12.34, then 12, then 1200.
        v = std::nearbyint(v * scale) / scale;
        memcpy(a->data + 4 * i, &v, 4);
    }
    return a;
}

qx_obj_t ulab_arctan2(qx_obj_t y, qx_obj_t x) { return ulab_binary(ULAB_OP_ARCTAN2, y, x); }
qx_obj_t ulab_maximum(qx_obj_t a, qx_obj_t b) { return ulab_binary(ULAB_OP_MAXIMUM, a, b); }
qx_obj_t ulab_minimum(qx_obj_t a, qx_obj_t b) { return ulab_binary(ULAB_OP_MINIMUM, a, b); }
qx_obj_t ulab_equal(qx_obj_t a, qx_obj_t b) { return ulab_binary(QX_BINARY_OP_EQUAL, a, b); }
qx_obj_t ulab_not_equal(qx_obj_t a, qx_obj_t b) { return ulab_binary(QX_BINARY_OP_NOT_EQUAL, a, b); }

// The lower bound is applied first, so hi wins when the bounds cross: clipping 5 to lo = 8 and hi
// = 3 gives 8 and then 3.
qx_obj_t ulab_clip(qx_obj_t a, qx_obj_t lo, qx_obj_t hi) {
    return ulab_binary(ULAB_OP_MINIMUM, ulab_binary(ULAB_OP_MAXIMUM, a, lo), hi);
}

// Elements of any dtype are loaded as floats and tested one by one. The two stride sets let the
// walk read a strided view while writing the new array. A 0-d input is answered with a plain bool
// instead of an array.
qx_obj_t float_test(qx_obj_t x, bool (*test)(float)) {
    ulab_ndarray_t* a = ulab_from_obj(x, 0);
    ulab_ndarray_t* out = ulab_new_like(ULAB_BOOL, a);
    ulab_load_float_t load = ulab_loader_float(a->dtype);
    const int32_t* const strides[2] = {out->strides, a->strides};
    ulab_walk<2>(a->shape, strides, [&](const int32_t* off) { out->data[off[0]] = test(load(a->data + off[1])); });
    return a->ndim == 0 ? ulab_load_obj(ULAB_BOOL, out->data) : out;
}

bool finite_f(float v) { return std::isfinite(v); }
bool inf_f(float v) { return std::isinf(v); }
qx_obj_t ulab_isfinite(qx_obj_t x) { return float_test(x, finite_f); }
qx_obj_t ulab_isinf(qx_obj_t x) { return float_test(x, inf_f); }

// Three-way broadcasting is done as two pairwise steps: x with y, then that shape with cond. Only
// x and y decide the result's dtype.
qx_obj_t ulab_where(qx_obj_t cond_in, qx_obj_t x_in, qx_obj_t y_in) {
    ulab_ndarray_t* cond = ulab_from_obj(cond_in, 0);
    ulab_ndarray_t* x = ulab_operand_array(x_in);
    ulab_ndarray_t* y = ulab_operand_array(y_in);
    uint8_t dtype = ulab_result_dtype(x_in, y_in);
    size_t shape[ULAB_MAX_DIMS];
    ulab_broadcast_shape(x, y, shape);
    ulab_ndarray_t xy = *x;
    memcpy(xy.shape, shape, sizeof shape);
    xy.ndim = QX_MAX<uint8_t>(x->ndim, y->ndim);
    ulab_broadcast_shape(cond, &xy, shape);
    size_t nd = QX_MAX<size_t>(xy.ndim, cond->ndim);
    // Shapes are aligned to the end, so the last nd entries are the real ones. With cond of shape
    // (3, 1), a scalar x and y of shape (4,), xy is (4,) and the result is (3, 4).
    ulab_ndarray_t* out = ulab_new(dtype, nd, shape + ULAB_MAX_DIMS - nd);
    int32_t sc[ULAB_MAX_DIMS], sx[ULAB_MAX_DIMS], sy[ULAB_MAX_DIMS];
    // The strides are computed against the final shape, after both steps, so that one walk can
    // drive all three inputs.
    ulab_broadcast_strides(cond, shape, sc);
    ulab_broadcast_strides(x, shape, sx);
    ulab_broadcast_strides(y, shape, sy);
    ulab_load_float_t lc = ulab_loader_float(cond->dtype);
    ulab_load_float_t lx = ulab_loader_float(x->dtype);
    ulab_load_float_t ly = ulab_loader_float(y->dtype);
    ulab_store_float_t st = ulab_storer_float(dtype);
    const int32_t* const strides[4] = {out->strides, sc, sx, sy};
    ulab_walk<4>(shape, strides, [&](const int32_t* off) {
        // Any nonzero value picks x, and that includes NaN, which compares unequal to 0.
        bool pick = lc(cond->data + off[1]) != 0;
        st(out->data + off[0], pick ? lx(x->data + off[2]) : ly(y->data + off[3]));
    });
    return out;
}

// Two passes over the array: the first counts the hits so the index arrays can be allocated at
// their exact length, the second fills them.
qx_obj_t ulab_nonzero(qx_obj_t x) {
    ulab_ndarray_t* a = ulab_from_obj(x, 0);
    if (a->ndim == 0) {
        qx_raise_ValueError(QX_ERROR_TEXT("Calling nonzero on 0d arrays is not allowed."));
    }
    ulab_load_float_t load = ulab_loader_float(a->dtype);
    size_t n = 0;
    ulab_each(a, [&](uint8_t* p) { n += load(p) != 0; });
    // With at most 65535 elements the largest index is 65534, which fits 16 bits; larger arrays
    // get float indices.
    uint8_t dtype = a->size > 0xffff ? ULAB_FLOAT : ULAB_UINT16;
    qx_obj_t items[ULAB_MAX_DIMS];
    ulab_ndarray_t* idx[ULAB_MAX_DIMS];
    for (size_t k = 0; k < a->ndim; ++k) {
        idx[k] = ulab_new_1d(dtype, n);
        items[k] = idx[k];
    }
    ulab_store_float_t store = ulab_storer_float(dtype);
    size_t at = 0;
    size_t flat = 0;
    ulab_each(a, [&](uint8_t* p) {
        if (load(p) != 0) {
            size_t rest = flat;
            // The flat position is split into one index per axis, last axis first. In shape (2,
            // 3), position 5 gives 5 % 3 = 2 with 1 left over, then 1 % 2 = 1, so the element is
            // (1, 2).
            for (size_t k = a->ndim; k-- > 0;) {
                size_t len = a->shape[ulab_slot(a->ndim, k)];
                store(idx[k]->data + at * idx[k]->itemsize, static_cast<float>(rest % len));
                rest /= len;
            }
            ++at;
        }
        // This counts every element, hit or not, because flat must match the position of the walk.
        ++flat;
    });
    return qx_obj_new_tuple(a->ndim, items);
}

// ---- vectorize ----

struct vectorized_t {
    // base stays first, since vectorized_call casts the object pointer straight to this struct.
    qx_obj_base_t base;
    qx_obj_t fn;
    uint8_t dtype;
};

// Runs when the object made by ulab_vectorize is called. Each element is turned into a Python
// object, passed to fn and the answer stored in the chosen dtype. An exception from fn ends the
// call and the partly filled array is dropped.
qx_obj_t vectorized_call(qx_obj_t self_in, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_arg_check_num_sig(n_args, n_kw, qx_fun_sig(1, 1, false));
    auto* self = static_cast<vectorized_t*>(self_in);
    ulab_ndarray_t* a = ulab_from_obj(args[0], 0);
    ulab_ndarray_t* out = ulab_new_like(self->dtype, a);
    const int32_t* const strides[2] = {out->strides, a->strides};
    ulab_walk<2>(a->shape, strides, [&](const int32_t* off) {
        qx_obj_t r = qx_call_function_1(self->fn, ulab_load_obj(a->dtype, a->data + off[1]));
        ulab_store_obj(out->dtype, out->data + off[0], r);
    });
    return out;
}

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(ulab_vectorize_type, QX_QSTR_vectorize, 0, QX_SLOT(call, vectorized_call));

namespace {

qx_obj_t ulab_vectorize(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    static const qx_arg_t allowed[] = {
        {QX_QSTR_pyfunc, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_otypes, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
    };
    qx_arg_val_t args[2];
    qx_arg_parse_all(n_args, pos, kw, 2, allowed, args);
    // Checking here reports a wrong argument when the wrapper is made and not at its first use.
    if (!qx_obj_is_callable(args[0].u_obj)) {
        qx_raise_TypeError(QX_ERROR_TEXT("first argument must be callable"));
    }
    auto* v = qx_obj_malloc<vectorized_t>(&ulab_vectorize_type);
    v->fn = args[0].u_obj;
    // Without otypes the results are stored as floats, whatever the input's dtype is.
    v->dtype = ulab_dtype_arg(args[1].u_obj, ULAB_FLOAT);
    return v;
}

}  // namespace

// The number is the count of required arguments in the function's table: one for around and one
// for vectorize.
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_around_obj, 1, ulab_around);
QX_DEFINE_CONST_FUN_OBJ_2(ulab_arctan2_obj, ulab_arctan2);
QX_DEFINE_CONST_FUN_OBJ_2(ulab_maximum_obj, ulab_maximum);
QX_DEFINE_CONST_FUN_OBJ_2(ulab_minimum_obj, ulab_minimum);
QX_DEFINE_CONST_FUN_OBJ_2(ulab_equal_obj, ulab_equal);
QX_DEFINE_CONST_FUN_OBJ_2(ulab_not_equal_obj, ulab_not_equal);
QX_DEFINE_CONST_FUN_OBJ_3(ulab_clip_obj, ulab_clip);
QX_DEFINE_CONST_FUN_OBJ_1(ulab_isfinite_obj, ulab_isfinite);
QX_DEFINE_CONST_FUN_OBJ_1(ulab_isinf_obj, ulab_isinf);
QX_DEFINE_CONST_FUN_OBJ_3(ulab_where_obj, ulab_where);
QX_DEFINE_CONST_FUN_OBJ_1(ulab_nonzero_obj, ulab_nonzero);
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_vectorize_obj, 1, ulab_vectorize);
