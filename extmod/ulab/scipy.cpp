/*
 * The scipy submodules beyond linalg: optimize (bisect, newton, fmin),
 * signal (sosfilt) and special (erf, erfc, gamma, gammaln). The optimisers
 * call a Python function, so each iteration is a Python call and the
 * interpreter's own checks let Ctrl-C in; their iteration counts are bounded.
 */
#include <cfloat>
#include <cmath>
#include <utility>

#include "extmod/ulab/functions.h"
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// ---- optimize ----

float float_or(qx_obj_t o, float dflt) { return o == qx_const_none ? dflt : qx_obj_get_float(o); }

// The root stays enclosed as long as f has opposite signs at a and b, and each pass halves that
// interval. Running out of maxiter raises nothing: the midpoint of whatever bracket is left is
// returned.
qx_obj_t ulab_bisect(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    static const qx_arg_t allowed[] = {
        {QX_QSTR_f, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_a, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_b, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_xtol, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_maxiter, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(100)},
    };
    qx_arg_val_t args[5];
    qx_arg_parse_all(n_args, pos, kw, 5, allowed, args);
    qx_obj_t f = args[0].u_obj;
    float a = qx_obj_get_float(args[1].u_obj);
    float b = qx_obj_get_float(args[2].u_obj);
    float xtol = float_or(args[3].u_obj, 2.4e-7f);
    float fa = ulab_call_float(f, a);
    float fb = ulab_call_float(f, b);
    if (fa * fb > 0) {
        qx_raise_ValueError(QX_ERROR_TEXT("f(a) and f(b) must have different signs"));
    }
    // A root lying exactly on an end point is answered here, so the loop can rely on the sign of
    // fa.
    if (fa == 0) {
        return qx_obj_new_float(a);
    }
    if (fb == 0) {
        return qx_obj_new_float(b);
    }
    // The width goes through fabs because a may be the larger end. From a = 0 and b = 1 the widths
    // run 1, 0.5, 0.25 and so on until one is no more than xtol.
    for (qx_int_t i = 0; i < args[4].u_int && std::fabs(b - a) > xtol; ++i) {
        float mid = a + (b - a) / 2;
        float fm = ulab_call_float(f, mid);
        if (fm == 0) {
            return qx_obj_new_float(mid);
        }
        // The end whose sign matches fm moves to mid, which keeps the signs opposite. For f(x) = x
        // - 0.3 on 0 to 1, fm at 0.5 is 0.2 while fa is -0.3, so b becomes 0.5. fb is not read
        // after the checks above and needs no update.
        if ((fm < 0) == (fa < 0)) {
            a = mid;
            fa = fm;
        } else {
            b = mid;
        }
    }
    return qx_obj_new_float(a + (b - a) / 2);
}

// Newton's method with fprime, else the secant method, as SciPy's newton.
qx_obj_t ulab_newton(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    static const qx_arg_t allowed[] = {
        {QX_QSTR_func, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_x0, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_fprime, QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_tol, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_maxiter, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(50)},
    };
    qx_arg_val_t args[5];
    qx_arg_parse_all(n_args, pos, kw, 5, allowed, args);
    qx_obj_t f = args[0].u_obj;
    qx_obj_t fprime = args[2].u_obj;
    float tol = float_or(args[3].u_obj, 1.48e-8f);
    float x = qx_obj_get_float(args[1].u_obj);
    // The secant slope needs a second point that differs from x, and the added 1e-4 provides one
    // even at zero: x0 = 1 gives 1.0002 and x0 = 0 gives 0.0001.
    float prev = x * (1 + 1e-4f) + (x >= 0 ? 1e-4f : -1e-4f);
    float fprev = fprime == qx_const_none ? ulab_call_float(f, prev) : 0;
    for (qx_int_t i = 0; i < args[4].u_int; ++i) {
        float fx = ulab_call_float(f, x);
        if (fx == 0) {
            return qx_obj_new_float(x);
        }
        // With tol at 0 or above the secant divisor is not zero after a step, since a step of zero
        // length meets the convergence test below and returns first.
        float slope = fprime != qx_const_none ? ulab_call_float(fprime, x) : (fx - fprev) / (x - prev);
        // A zero slope cannot be divided by and a non-finite one gives no usable step, so the
        // current x becomes the answer.
        if (slope == 0 || !std::isfinite(slope)) {
            return qx_obj_new_float(x);
        }
        float next = x - fx / slope;
        // prev and fprev describe one point, so both are saved before x moves on.
        prev = x;
        fprev = fx;
        // The relative term is needed because floats thin out as they grow: near 1000 neighbours
        // are about 6e-5 apart, far more than the default tol, while this term allows about
        // 4.8e-4.
        if (std::fabs(next - x) <= tol + 4 * FLT_EPSILON * std::fabs(next)) {
            return qx_obj_new_float(next);
        }
        x = next;
    }
    qx_raise_RuntimeError(QX_ERROR_TEXT("Failed to converge after maxiter iterations"));
}

// Downhill simplex (Nelder and Mead) over the points of x0.
struct simplex_t {
    qx_obj_t f;
    size_t n;
    float* pts;  // n + 1 points of n coordinates
    // val[i] is f at point i, so a point and its value have to move together.
    float* val;
    float* work;  // 3 points
};

// f receives a fresh array holding a copy of the point, so a callback that alters or keeps its
// argument cannot disturb the simplex.
float simplex_eval(const simplex_t& s, const float* x) {
    ulab_ndarray_t* a = ulab_new_1d(ULAB_FLOAT, s.n);
    memcpy(a->data, x, s.n * sizeof *x);
    return ulab_float_arg(qx_call_function_1(s.f, a));
}

// Insertion sort by value, smallest first, which leaves the best point at index 0 and the worst at
// index n. After a step that replaced only the worst point, a single element has to sink into
// place.
void simplex_order(simplex_t& s) {
    for (size_t i = 1; i <= s.n; ++i) {
        for (size_t j = i; j > 0 && s.val[j] < s.val[j - 1]; --j) {
            std::swap(s.val[j], s.val[j - 1]);
            for (size_t k = 0; k < s.n; ++k) {
                std::swap(s.pts[j * s.n + k], s.pts[(j - 1) * s.n + k]);
            }
        }
    }
}

// out = centroid + t * (centroid - worst), the centroid over all but the worst.
void simplex_line(const simplex_t& s, float t, float* out) {
    // The points must be ordered, because the worst is taken from index n. With n = 1, best 1 and
    // worst 3, the centroid is 1: t = 1 gives -1, t = 2 gives -3 and t = -0.5 gives 2.
    for (size_t k = 0; k < s.n; ++k) {
        float c = 0;
        for (size_t i = 0; i < s.n; ++i) {
            c += s.pts[i * s.n + k];
        }
        c /= static_cast<float>(s.n);
        out[k] = c + t * (c - s.pts[s.n * s.n + k]);
    }
}

void simplex_replace_worst(simplex_t& s, const float* x, float v) {
    memcpy(s.pts + s.n * s.n, x, s.n * sizeof *x);
    s.val[s.n] = v;
}

// One iteration: either the worst point is replaced or all points but the best are pulled in. It
// needs ordered points on entry and leaves them unordered, so simplex_order has to follow.
void simplex_step(simplex_t& s) {
    // r and e use separate parts of work because r may still be wanted after e has been evaluated.
    float* r = s.work;
    float* e = s.work + s.n;
    simplex_line(s, 1, r);
    float fr = simplex_eval(s, r);
    // The reflected point beats the best, so a point twice as far out is tried and the better of
    // the two is kept.
    if (fr < s.val[0]) {
        simplex_line(s, 2, e);
        float fe = simplex_eval(s, e);
        fe < fr ? simplex_replace_worst(s, e, fe) : simplex_replace_worst(s, r, fr);
        return;
    }
    // Better than the second worst is enough to accept the reflection. With n = 1 the second worst
    // is also the best, so this branch is not reached with a smaller fr.
    if (fr < s.val[s.n - 1]) {
        simplex_replace_worst(s, r, fr);
        return;
    }
    // The contraction goes to the reflected side if that improved on the worst point, otherwise to
    // the worst point's own side.
    simplex_line(s, fr < s.val[s.n] ? 0.5f : -0.5f, e);
    float fc = simplex_eval(s, e);
    if (fc < QX_MIN(fr, s.val[s.n])) {
        simplex_replace_worst(s, e, fc);
        return;
    }
    // Nothing helped, so each other point moves halfway to the best one and is evaluated again:
    // best 1 and vertex 3 give 2. Point 0 and its value stay as they are.
    for (size_t i = 1; i <= s.n; ++i) {
        for (size_t k = 0; k < s.n; ++k) {
            s.pts[i * s.n + k] = s.pts[k] + (s.pts[i * s.n + k] - s.pts[k]) / 2;
        }
        s.val[i] = simplex_eval(s, s.pts + i * s.n);
    }
}

// Both spreads are measured from point 0. Requiring both keeps a wide simplex whose values happen
// to agree from ending the search early.
bool simplex_done(const simplex_t& s, float xtol, float ftol) {
    float dx = 0, df = 0;
    for (size_t i = 1; i <= s.n; ++i) {
        df = QX_MAX(df, std::fabs(s.val[i] - s.val[0]));
        for (size_t k = 0; k < s.n; ++k) {
            dx = QX_MAX(dx, std::fabs(s.pts[i * s.n + k] - s.pts[k]));
        }
    }
    return dx <= xtol && df <= ftol;
}

qx_obj_t ulab_fmin(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    static const qx_arg_t allowed[] = {
        {QX_QSTR_func, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_x0, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_xtol, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_ftol, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_maxiter, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
    };
    qx_arg_val_t args[5];
    qx_arg_parse_all(n_args, pos, kw, 5, allowed, args);
    ulab_ndarray_t* x0 = ulab_as_float(args[1].u_obj);
    size_t n = x0->size;
    if (n == 0 || n > 16) {
        qx_raise_ValueError(QX_ERROR_TEXT("x0 must hold 1 to 16 values"));
    }
    simplex_t s = {args[0].u_obj, n, m_new<float>((n + 1) * n), m_new<float>(n + 1), m_new<float>(3 * n)};
    memcpy(s.pts, x0->data, n * sizeof(float));
    // Point i is x0 with coordinate i - 1 nudged. A zero coordinate gets a fixed offset, since
    // scaling would leave it in place and flatten the simplex: (2, 0) yields (2, 0), (2.1, 0) and
    // (2, 0.00025).
    for (size_t i = 1; i <= n; ++i) {
        memcpy(s.pts + i * n, x0->data, n * sizeof(float));
        float& c = s.pts[i * n + i - 1];
        c = c != 0 ? c * 1.05f : 0.00025f;
    }
    for (size_t i = 0; i <= n; ++i) {
        s.val[i] = simplex_eval(s, s.pts + i * n);
    }
    float xtol = float_or(args[2].u_obj, 1e-4f);
    float ftol = float_or(args[3].u_obj, 1e-4f);
    qx_int_t maxiter = args[4].u_obj == qx_const_none ? static_cast<qx_int_t>(200 * n) : qx_obj_get_int(args[4].u_obj);
    simplex_order(s);
    // Ordering after each step means the best point is first whenever the loop ends, including
    // when maxiter runs out, which raises no error.
    for (qx_int_t it = 0; it < maxiter && !simplex_done(s, xtol, ftol); ++it) {
        simplex_step(s);
        simplex_order(s);
    }
    ulab_ndarray_t* out = ulab_new_1d(ULAB_FLOAT, n);
    memcpy(out->data, s.pts, n * sizeof(float));
    return out;
}

// ---- signal ----

// Second-order sections in transposed direct form II; zi holds two states per section.
qx_obj_t ulab_sosfilt(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    static const qx_arg_t allowed[] = {
        {QX_QSTR_sos, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_x, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_zi, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
    };
    qx_arg_val_t args[3];
    qx_arg_parse_all(n_args, pos, kw, 3, allowed, args);
    ulab_ndarray_t* sos = ulab_as_float(args[0].u_obj);
    // Shapes are aligned to the end of the shape array, so a 2-d array has its rows in shape[2]
    // and its columns in shape[3].
    if (sos->ndim != 2 || sos->shape[3] != 6) {
        qx_raise_ValueError(QX_ERROR_TEXT("sos array must be shape (n_sections, 6)"));
    }
    size_t sections = sos->shape[2];
    ulab_ndarray_t* y = ulab_copy_as(ulab_from_obj(args[1].u_obj, 0), ULAB_FLOAT);
    if (y->ndim != 1) {
        qx_raise_ValueError(QX_ERROR_TEXT("x must be a 1-d array"));
    }
    bool has_zi = args[2].u_obj != qx_const_none;
    size_t zshape[2] = {sections, 2};
    // The states are read before they are first written, so without zi the filter relies on
    // ulab_new supplying zeros. The loop overwrites y and z, which therefore must not share the
    // caller's data.
    ulab_ndarray_t* z = has_zi ? ulab_copy_as(ulab_from_obj(args[2].u_obj, 0), ULAB_FLOAT) : ulab_new(ULAB_FLOAT, 2, zshape);
    if (z->size != 2 * sections) {
        qx_raise_ValueError(QX_ERROR_TEXT("zi must be shape (n_sections, 2)"));
    }
    const auto* c = reinterpret_cast<const float*>(sos->data);
    auto* zs = reinterpret_cast<float*>(z->data);
    auto* v = reinterpret_cast<float*>(y->data);
    // All sections are checked before any sample is filtered, since k[3] divides every other
    // coefficient below.
    for (size_t s = 0; s < sections; ++s) {
        const float* k = c + 6 * s;
        if (k[3] == 0) {
            qx_raise_ValueError(QX_ERROR_TEXT("the leading denominator coefficient of a section must not be 0"));
        }
    }
    for (size_t i = 0; i < y->size; ++i) {
        if (i % 256 == 0) {
            ulab_checkpoint();
        }
        float x = v[i];
        for (size_t s = 0; s < sections; ++s) {
            const float* k = c + 6 * s;
            float b0 = k[0] / k[3], b1 = k[1] / k[3], b2 = k[2] / k[3], a1 = k[4] / k[3], a2 = k[5] / k[3];
            float* st = zs + 2 * s;
            float out = b0 * x + st[0];
            // st[0] takes the old st[1], so it must be updated first. With coefficients 2, 0, 0,
            // 2, -1, 0 the input 1, 0 gives 1 and then 0.5, carried over in st[0].
            st[0] = b1 * x - a1 * out + st[1];
            st[1] = b2 * x - a2 * out;
            x = out;
        }
        v[i] = x;
    }
    // With zi the final states are returned too, so the next block of a stream can continue from
    // them.
    if (!has_zi) {
        return y;
    }
    qx_obj_t items[2] = {y, z};
    return qx_obj_new_tuple(2, items);
}

// ---- special ----

float erf_f(float x) { return std::erf(x); }
// For large x this keeps digits that 1 - erf(x) loses: at 5 the float erf is already 1, while erfc
// is about 1.5e-12.
float erfc_f(float x) { return std::erfc(x); }
float gamma_f(float x) { return std::tgamma(x); }
// This is the logarithm of the absolute value of gamma, and it stays finite where gamma overflows
// a float, as at 36.
float gammaln_f(float x) { return std::lgamma(x); }
qx_obj_t ulab_erf(qx_obj_t x) { return ulab_math_apply(x, erf_f); }
qx_obj_t ulab_erfc(qx_obj_t x) { return ulab_math_apply(x, erfc_f); }
qx_obj_t ulab_gamma(qx_obj_t x) { return ulab_math_apply(x, gamma_f); }
qx_obj_t ulab_gammaln(qx_obj_t x) { return ulab_math_apply(x, gammaln_f); }

}  // namespace

QX_DEFINE_CONST_FUN_OBJ_KW(ulab_bisect_obj, 3, ulab_bisect);
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_newton_obj, 2, ulab_newton);
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_fmin_obj, 2, ulab_fmin);
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_sosfilt_obj, 2, ulab_sosfilt);
QX_DEFINE_CONST_FUN_OBJ_1(ulab_erf_obj, ulab_erf);
QX_DEFINE_CONST_FUN_OBJ_1(ulab_erfc_obj, ulab_erfc);
QX_DEFINE_CONST_FUN_OBJ_1(ulab_gamma_obj, ulab_gamma);
QX_DEFINE_CONST_FUN_OBJ_1(ulab_gammaln_obj, ulab_gammaln);
