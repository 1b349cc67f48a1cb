/*
 * Array functions over float vectors and matrices: interp, trapz, polyfit,
 * polyval, dot, cross and convolve. Their results are floats whatever the
 * inputs' dtypes (NumPy keeps integer dtypes for dot and convolve; the board
 * has no int64 to hold such sums). polyfit solves its normal equations in
 * double precision, so a fit of a modest degree keeps single precision.
 */
#include <cmath>
#include <utility>

#include "extmod/ulab/functions.h"
#include "py/argcheck.h"
#include "py/objint.h"
#include "py/misc.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

// An array of one element passes whatever its number of dimensions, since only size is tested, and
// its element is read through the loader for its dtype. Any other object goes to qx_obj_get_float.
float ulab_float_arg(qx_obj_t o) {
    if (ulab_is_ndarray(o)) {
        auto* a = static_cast<ulab_ndarray_t*>(o);
        if (a->size != 1) {
            qx_raise_TypeError(QX_ERROR_TEXT("only length-1 arrays can be converted to Python scalars"));
        }
        return ulab_loader_float(a->dtype)(a->data);
    }
    return qx_obj_get_float(o);
}

// The callback's result goes through ulab_float_arg, so a Python function may answer with a
// length-1 array as well as a plain number.
float ulab_call_float(qx_obj_t f, float x) {
    return ulab_float_arg(qx_call_function_1(f, qx_obj_new_float(x)));
}

namespace {

// A float vector: any array-like of one dimension, as contiguous floats.
struct vec_t {
    const float* v;
    size_t n;
};

// Scalars, matrices and higher dimensions are refused here, so the callers need to check only
// lengths.
vec_t vector_arg(qx_obj_t o) {
    ulab_ndarray_t* a = ulab_as_float(o);
    if (a->ndim != 1) {
        qx_raise_ValueError(QX_ERROR_TEXT("input must be a 1-d array"));
    }
    return vec_t{reinterpret_cast<const float*>(a->data), a->size};
}

ulab_ndarray_t* new_vector(size_t n, float** out) {
    ulab_ndarray_t* a = ulab_new_1d(ULAB_FLOAT, n);
    *out = reinterpret_cast<float*>(a->data);
    return a;
}

// Binary search for the segment around x, then a straight line across it. The search relies on xp
// being in ascending order and holding at least one point. With xp 0, 10, 20, fp 0, 100, 50 and x
// = 15, lo ends at 1 and hi at 2, t is 0.5 and the result is 100 + 0.5 * -50 = 75.
float interp_one(float x, vec_t xp, vec_t fp, float left, float right) {
    if (x < xp.v[0]) {
        return left;
    }
    if (x > xp.v[xp.n - 1]) {
        return right;
    }
    size_t lo = 0, hi = xp.n - 1;
    // Throughout the loop xp[lo] <= x, and hi is either the last point or one whose xp lies above
    // x.
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        (xp.v[mid] <= x ? lo : hi) = mid;
    }
    // This catches x on the last point, and a single sample, where hi equals lo. It also keeps a
    // repeated last point from dividing by zero: with xp 0, 1, 1 and x = 1 the search ends on the
    // two equal points, and the later one's fp is returned.
    if (xp.v[hi] == x || hi == lo) {
        return fp.v[hi];
    }
    float t = (x - xp.v[lo]) / (xp.v[hi] - xp.v[lo]);
    return fp.v[lo] + t * (fp.v[hi] - fp.v[lo]);
}

qx_obj_t ulab_interp(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    static const qx_arg_t allowed[] = {
        {QX_QSTR_x, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_xp, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_fp, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_left, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_right, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
    };
    qx_arg_val_t args[5];
    qx_arg_parse_all(n_args, pos, kw, 5, allowed, args);
    vec_t x = vector_arg(args[0].u_obj);
    vec_t xp = vector_arg(args[1].u_obj);
    vec_t fp = vector_arg(args[2].u_obj);
    if (xp.n != fp.n) {
        qx_raise_ValueError(QX_ERROR_TEXT("fp and xp are not of the same length."));
    }
    // Must come before the defaults below, which read the first and last elements of fp, and
    // before interp_one, which computes xp.n - 1.
    if (xp.n == 0) {
        qx_raise_ValueError(QX_ERROR_TEXT("array of sample points is empty"));
    }
    float left = args[3].u_obj == qx_const_none ? fp.v[0] : qx_obj_get_float(args[3].u_obj);
    float right = args[4].u_obj == qx_const_none ? fp.v[fp.n - 1] : qx_obj_get_float(args[4].u_obj);
    float* out;
    ulab_ndarray_t* r = new_vector(x.n, &out);
    for (size_t i = 0; i < x.n; ++i) {
        out[i] = interp_one(x.v[i], xp, fp, left, right);
    }
    return r;
}

qx_obj_t ulab_trapz(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    static const qx_arg_t allowed[] = {
        {QX_QSTR_y, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_x, QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_dx, QX_ARG_OBJ, QX_ROM_NONE},
    };
    qx_arg_val_t args[3];
    qx_arg_parse_all(n_args, pos, kw, 3, allowed, args);
    vec_t y = vector_arg(args[0].u_obj);
    float dx = args[2].u_obj == qx_const_none ? 1.0f : qx_obj_get_float(args[2].u_obj);
    vec_t x = {nullptr, 0};
    if (args[1].u_obj != qx_const_none) {
        x = vector_arg(args[1].u_obj);
        if (x.n != y.n) {
            qx_raise_ValueError(QX_ERROR_TEXT("x and y must have the same length"));
        }
    }
    // Each step adds a width times the mean of two neighbouring heights: y of 1, 2, 3 with dx 1
    // gives 1.5 + 2.5 = 4. Fewer than two points leave the sum at 0. When x is given its
    // differences replace dx, so a descending x counts negatively.
    float sum = 0;
    for (size_t i = 1; i < y.n; ++i) {
        float w = x.v != nullptr ? x.v[i] - x.v[i - 1] : dx;
        sum += w * (y.v[i] + y.v[i - 1]) / 2;
    }
    return qx_obj_new_float(sum);
}

qx_obj_t ulab_polyval(qx_obj_t p_in, qx_obj_t x_in) {
    vec_t p = vector_arg(p_in);
    bool scalar = !ulab_is_ndarray(x_in) && (qx_obj_is_float(x_in) || qx_obj_is_int(x_in));
    // The loop below overwrites each element with its result, so it needs a float copy rather than
    // the caller's own array. The copy also gives the result its shape.
    ulab_ndarray_t* x = ulab_copy_as(ulab_from_obj(x_in, 0), ULAB_FLOAT);
    auto* v = reinterpret_cast<float*>(x->data);
    for (size_t i = 0; i < x->size; ++i) {
        // Horner's rule, with the highest power first in p: for p of 2, 3, 1 at 2, acc goes 2, 7,
        // 15. An empty p gives 0.
        float acc = 0;
        for (size_t k = 0; k < p.n; ++k) {
            acc = acc * v[i] + p.v[k];
        }
        v[i] = acc;
    }
    return scalar ? qx_obj_new_float(v[0]) : x;
}

// Solves the n x n system m * c = b in place by Gaussian elimination with
// partial pivoting; false when the matrix is singular.
bool solve_double(double* m, double* b, size_t n) {
    for (size_t col = 0; col < n; ++col) {
        // The row with the largest absolute value in this column becomes the pivot, which avoids
        // dividing by a zero or needlessly small element while a larger one is available.
        size_t piv = col;
        for (size_t r = col + 1; r < n; ++r) {
            piv = std::fabs(m[r * n + col]) > std::fabs(m[piv * n + col]) ? r : piv;
        }
        if (m[piv * n + col] == 0) {
            return false;
        }
        for (size_t k = 0; k < n; ++k) {
            std::swap(m[col * n + k], m[piv * n + k]);
        }
        std::swap(b[col], b[piv]);
        for (size_t r = col + 1; r < n; ++r) {
            // The factor is taken before the inner loop, whose first pass overwrites m[r * n +
            // col].
            double f = m[r * n + col] / m[col * n + col];
            for (size_t k = col; k < n; ++k) {
                m[r * n + k] -= f * m[col * n + k];
            }
            b[r] -= f * b[col];
        }
    }
    // Back substitution from the last row up: b[k] for k > r already holds solved unknowns, so b
    // turns into the solution. Testing r before decrementing it lets the unsigned index reach row
    // 0 and stop.
    for (size_t r = n; r-- > 0;) {
        double s = b[r];
        for (size_t k = r + 1; k < n; ++k) {
            s -= m[r * n + k] * b[k];
        }
        b[r] = s / m[r * n + r];
    }
    return true;
}

qx_obj_t ulab_polyfit(qx_obj_t x_in, qx_obj_t y_in, qx_obj_t deg_in) {
    vec_t x = vector_arg(x_in);
    vec_t y = vector_arg(y_in);
    qx_int_t deg = qx_obj_get_int(deg_in);
    if (x.n != y.n) {
        qx_raise_TypeError(QX_ERROR_TEXT("expected x and y to have same length"));
    }
    if (deg < 0) {
        qx_raise_ValueError(QX_ERROR_TEXT("expected deg >= 0"));
    }
    // A polynomial of degree deg has deg + 1 coefficients and needs at least that many points, so
    // empty input fails even for degree 0. The limit of 16 also bounds pw below: n is then 17, and
    // the powers 0 to 32 fill its 33 elements exactly.
    if (static_cast<size_t>(deg) >= x.n || deg > 16) {
        qx_raise_ValueError(QX_ERROR_TEXT("the degree must be below the number of points and at most 16"));
    }
    size_t n = static_cast<size_t>(deg) + 1;
    double* m = m_new<double>(n * n);
    double* b = m_new<double>(n);
    // Accumulates the normal equations: m[r][c] sums x^(r+c) and b[r] sums x^r * y. Points (0, 1)
    // and (1, 3) with degree 1 give rows 2, 1 and 1, 1 with b of 4, 3, solved by constant 1 and
    // slope 2.
    for (size_t i = 0; i < x.n; ++i) {
        double pw[33];
        pw[0] = 1;
        for (size_t k = 1; k < 2 * n - 1; ++k) {
            pw[k] = pw[k - 1] * x.v[i];
        }
        for (size_t r = 0; r < n; ++r) {
            for (size_t c = 0; c < n; ++c) {
                m[r * n + c] += pw[r + c];
            }
            b[r] += pw[r] * y.v[i];
        }
    }
    if (!solve_double(m, b, n)) {
        qx_raise_ValueError(QX_ERROR_TEXT("polyfit: the points do not determine the polynomial"));
    }
    float* out;
    ulab_ndarray_t* r = new_vector(n, &out);
    for (size_t k = 0; k < n; ++k) {
        // b holds the constant term first. Reversing it puts the highest power first, the order
        // ulab_polyval takes.
        out[k] = static_cast<float>(b[n - 1 - k]);
    }
    return r;
}

// A matrix view of a float array: a 1-d array is a row (as_row) or a column.
struct mat_t {
    const ulab_ndarray_t* a;
    size_t rows, cols;
    // Distances in bytes between neighbouring rows and neighbouring columns.
    int32_t rs, cs;
};

// Dimensions are aligned to the end of shape and strides, so a vector's only stride is at index 3.
// The side of length 1 gets stride 0, as its index stays 0.
mat_t matrix_of(const ulab_ndarray_t* a, bool as_row) {
    if (a->ndim == 2) {
        return mat_t{a, a->shape[2], a->shape[3], a->strides[2], a->strides[3]};
    }
    if (a->ndim != 1) {
        qx_raise_ValueError(QX_ERROR_TEXT("dot takes 1-d and 2-d arrays"));
    }
    return as_row ? mat_t{a, 1, a->size, 0, a->strides[3]} : mat_t{a, a->size, 1, a->strides[3], 0};
}

float mat_at(const mat_t& m, size_t r, size_t c) {
    float v;
    // The indices are cast to signed before multiplying, so a negative stride steps backwards
    // through the data.
    memcpy(&v, m.a->data + static_cast<int32_t>(r) * m.rs + static_cast<int32_t>(c) * m.cs, sizeof v);
    return v;
}

qx_obj_t ulab_dot(qx_obj_t a_in, qx_obj_t b_in) {
    ulab_ndarray_t* a = ulab_as_float(a_in);
    ulab_ndarray_t* b = ulab_as_float(b_in);
    mat_t ma = matrix_of(a, true);
    mat_t mb = matrix_of(b, false);
    if (ma.cols != mb.rows) {
        qx_raise_ValueError(QX_ERROR_TEXT("shapes not aligned"));
    }
    // Only 2-d operands contribute a dimension to the result. Shapes (2, 3) and (3,) give a vector
    // of 2, while two vectors give nd = 0 and return a plain float.
    size_t shape[2];
    size_t nd = 0;
    if (a->ndim == 2) {
        shape[nd++] = ma.rows;
    }
    if (b->ndim == 2) {
        shape[nd++] = mb.cols;
    }
    ulab_ndarray_t* out = ulab_new(ULAB_FLOAT, nd, shape);
    auto* o = reinterpret_cast<float*>(out->data);
    for (size_t r = 0; r < ma.rows; ++r) {
        ulab_checkpoint();
        for (size_t c = 0; c < mb.cols; ++c) {
            float s = 0;
            for (size_t k = 0; k < ma.cols; ++k) {
                s += mat_at(ma, r, k) * mat_at(mb, k, c);
            }
            o[r * mb.cols + c] = s;
        }
    }
    return nd == 0 ? qx_obj_new_float(o[0]) : out;
}

qx_obj_t ulab_cross(qx_obj_t a_in, qx_obj_t b_in) {
    vec_t a = vector_arg(a_in);
    vec_t b = vector_arg(b_in);
    // Two plane vectors have only a component perpendicular to their plane, returned as a float. A
    // length of 2 paired with 3 is refused below.
    if (a.n == 2 && b.n == 2) {
        return qx_obj_new_float(a.v[0] * b.v[1] - a.v[1] * b.v[0]);
    }
    if (a.n != 3 || b.n != 3) {
        qx_raise_ValueError(QX_ERROR_TEXT("incompatible dimensions for cross product (dimension must be 2 or 3)"));
    }
    float* o;
    ulab_ndarray_t* r = new_vector(3, &o);
    o[0] = a.v[1] * b.v[2] - a.v[2] * b.v[1];
    o[1] = a.v[2] * b.v[0] - a.v[0] * b.v[2];
    o[2] = a.v[0] * b.v[1] - a.v[1] * b.v[0];
    return r;
}

qx_obj_t ulab_convolve(qx_obj_t a_in, qx_obj_t v_in) {
    vec_t a = vector_arg(a_in);
    vec_t v = vector_arg(v_in);
    if (a.n == 0) {
        qx_raise_ValueError(QX_ERROR_TEXT("a cannot be empty"));
    }
    if (v.n == 0) {
        qx_raise_ValueError(QX_ERROR_TEXT("v cannot be empty"));
    }
    float* o;
    // The full convolution: the product of elements i and j belongs to slot i + j, so lengths 2
    // and 3 need slots 0 to 3. The empty checks above keep this unsigned length from wrapping.
    ulab_ndarray_t* r = new_vector(a.n + v.n - 1, &o);
    for (size_t i = 0; i < a.n; ++i) {
        // The outer loop checks in once per 256 elements of a, so the work between checkpoints
        // grows with the length of v.
        if (i % 256 == 0) {
            ulab_checkpoint();
        }
        for (size_t j = 0; j < v.n; ++j) {
            o[i + j] += a.v[i] * v.v[j];
        }
    }
    return r;
}

}  // namespace

// The counts 3 and 1 here match the number of required entries in each function's allowed table.
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_interp_obj, 3, ulab_interp);
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_trapz_obj, 1, ulab_trapz);
QX_DEFINE_CONST_FUN_OBJ_3(ulab_polyfit_obj, ulab_polyfit);
QX_DEFINE_CONST_FUN_OBJ_2(ulab_polyval_obj, ulab_polyval);
QX_DEFINE_CONST_FUN_OBJ_2(ulab_dot_obj, ulab_dot);
QX_DEFINE_CONST_FUN_OBJ_2(ulab_cross_obj, ulab_cross);
QX_DEFINE_CONST_FUN_OBJ_2(ulab_convolve_obj, ulab_convolve);
