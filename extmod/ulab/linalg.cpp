/*
 * numpy.linalg and scipy.linalg over float matrices: det, inv, norm, eig
 * (symmetric matrices, by Jacobi rotations), cholesky, qr (Householder),
 * solve_triangular and cho_solve.
 *
 * A matrix is singular here when a pivot is no larger than n * FLT_EPSILON
 * times the largest element: in single precision a pivot below that is
 * rounding noise, and dividing by it would answer garbage rather than the
 * LinAlgError NumPy gives for an exactly singular matrix. Every loop over
 * rows lets background work and Ctrl-C in.
 */
#include <cfloat>
#include <cmath>
#include <utility>

#include "extmod/ulab/functions.h"
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objexcept.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

// Solves and factors small float matrices for Python. Arguments pass through matrix_arg,
// square_arg or rhs_arg, which check the shape and make a packed float copy; the algorithms then
// overwrite that copy, so the caller's arrays stay as they were. Work is done on mat_t values, and
// the array inside one becomes the result. Wrong dimensions raise ValueError, while a non-square
// or singular matrix raises LinAlgError. norm stands apart: it accepts any shape and is put
// together from the array operations for multiplying, summing and applying a function.
QX_DEFINE_EXCEPTION(LinAlgError, QX_QSTR_LinAlgError, Exception);

namespace {

// A packed row-major matrix: element (r, c) is v[r * cols + c]. v points into the storage of a, so
// writing through it changes the array that is later returned.
struct mat_t {
    ulab_ndarray_t* a;
    float* v;
    size_t rows, cols;
};

// Callers set only the nonzero elements, such as the ones of an identity, and count on the rest
// being zero.
mat_t new_mat(size_t rows, size_t cols) {
    size_t shape[2] = {rows, cols};
    ulab_ndarray_t* a = ulab_new(ULAB_FLOAT, 2, shape);
    return mat_t{a, reinterpret_cast<float*>(a->data), rows, cols};
}

// A contiguous float copy of a 2-d array-like.
mat_t matrix_arg(qx_obj_t o) {
    ulab_ndarray_t* a = ulab_copy_as(ulab_from_obj(o, 0), ULAB_FLOAT);
    if (a->ndim != 2) {
        qx_raise_ValueError(QX_ERROR_TEXT("the input must be a 2-d array"));
    }
    return mat_t{a, reinterpret_cast<float*>(a->data), a->shape[2], a->shape[3]};
}

// Raises LinAlgError for a matrix that isn't square, where matrix_arg raises ValueError for an
// input that isn't 2-d.
mat_t square_arg(qx_obj_t o) {
    mat_t m = matrix_arg(o);
    if (m.rows != m.cols) {
        qx_raise_msg(&qx_type_LinAlgError, QX_ERROR_TEXT("Last 2 dimensions of the array must be square"));
    }
    return m;
}

// The scale against which rounding noise is judged. An empty or all-zero matrix gives 0.
float max_abs(const mat_t& m) {
    float big = 0;
    for (size_t i = 0; i < m.rows * m.cols; ++i) {
        big = QX_MAX(big, std::fabs(m.v[i]));
    }
    return big;
}

[[noreturn]] void raise_singular() { qx_raise_msg(&qx_type_LinAlgError, QX_ERROR_TEXT("Singular matrix")); }

void swap_rows(mat_t& m, size_t a, size_t b) {
    for (size_t k = 0; k < m.cols; ++k) {
        std::swap(m.v[a * m.cols + k], m.v[b * m.cols + k]);
    }
}

// Looks at the diagonal and below only, since the rows above are already done. Picking the largest
// element keeps the factors at most 1 in size, which limits the growth of rounding errors. On a
// tie the upper row stays.
size_t pivot_row(const mat_t& m, size_t col) {
    size_t piv = col;
    for (size_t r = col + 1; r < m.rows; ++r) {
        piv = std::fabs(m.v[r * m.cols + col]) > std::fabs(m.v[piv * m.cols + col]) ? r : piv;
    }
    return piv;
}

// Eliminates below the diagonal and multiplies the pivots. For [[0, 2], [3, 4]] the rows are
// swapped, so the sign turns; the pivots 3 and 2 then give -6. An empty matrix gives 1.
qx_obj_t ulab_det(qx_obj_t o) {
    mat_t m = square_arg(o);
    size_t n = m.rows;
    float det = 1;
    for (size_t col = 0; col < n; ++col) {
        ulab_checkpoint();
        size_t piv = pivot_row(m, col);
        float p = m.v[piv * n + col];
        // Only an exact zero ends the work early: the whole column is then zero from here down,
        // and so is the determinant. A tiny pivot is simply one more factor.
        if (p == 0) {
            return qx_obj_new_float(0);
        }
        // The test is needed because each real exchange of rows flips the sign.
        if (piv != col) {
            swap_rows(m, piv, col);
            det = -det;
        }
        det *= p;
        for (size_t r = col + 1; r < n; ++r) {
            float f = m.v[r * n + col] / p;
            for (size_t k = col; k < n; ++k) {
                m.v[r * n + k] -= f * m.v[col * n + k];
            }
        }
    }
    return qx_obj_new_float(det);
}

// Gauss-Jordan elimination: the row operations that turn m into the identity are applied to inv as
// well, which starts as the identity and ends as the inverse.
qx_obj_t ulab_inv(qx_obj_t o) {
    mat_t m = square_arg(o);
    size_t n = m.rows;
    mat_t inv = new_mat(n, n);
    for (size_t i = 0; i < n; ++i) {
        inv.v[i * n + i] = 1;
    }
    // Taken before elimination, which changes the elements it is measured from. For n = 2 and a
    // largest element of 1 it is about 2.4e-7.
    float tiny = static_cast<float>(n) * FLT_EPSILON * max_abs(m);
    for (size_t col = 0; col < n; ++col) {
        ulab_checkpoint();
        size_t piv = pivot_row(m, col);
        // The comparison includes equality so that an all-zero matrix, where both sides are 0, is
        // found singular and not divided by.
        if (std::fabs(m.v[piv * n + col]) <= tiny) {
            raise_singular();
        }
        // No test for piv == col is needed, as exchanging a row with itself changes nothing.
        swap_rows(m, piv, col);
        swap_rows(inv, piv, col);
        // Kept in a local because the loop overwrites this very element with 1.
        float p = m.v[col * n + col];
        for (size_t k = 0; k < n; ++k) {
            m.v[col * n + k] /= p;
            inv.v[col * n + k] /= p;
        }
        // Clears the column above the pivot as well as below, so no back substitution is needed.
        // The pivot row must be skipped, or it would be subtracted from itself.
        for (size_t r = 0; r < n; ++r) {
            float f = m.v[r * n + col];
            if (r == col || f == 0) {
                continue;
            }
            for (size_t k = 0; k < n; ++k) {
                m.v[r * n + k] -= f * m.v[col * n + k];
                inv.v[r * n + k] -= f * inv.v[col * n + k];
            }
        }
    }
    return inv.a;
}

// A plain function of one float to pass to ulab_math_apply; std::sqrt is a set of overloads.
float root(float x) { return std::sqrt(x); }

qx_obj_t ulab_norm(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    static const qx_arg_t allowed[] = {
        {QX_QSTR_x, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_axis, QX_ARG_OBJ, QX_ROM_NONE},
    };
    qx_arg_val_t args[2];
    qx_arg_parse_all(n_args, pos, kw, 2, allowed, args);
    ulab_ndarray_t* a = ulab_copy_as(ulab_from_obj(args[0].u_obj, 0), ULAB_FLOAT);
    // The square root of the sum of squares: [3, 4] gives 9 + 16 = 25 and then 5. Summing goes
    // through the sum function object, so axis is treated just as sum() treats it.
    qx_obj_t squares = ulab_binary(QX_BINARY_OP_MULTIPLY, a, a);
    // One positional argument followed by one keyword and its value, matching the two counts in
    // the call.
    qx_obj_t call_args[3] = {squares, QX_OBJ_NEW_QSTR(QX_QSTR_axis), args[1].u_obj};
    qx_obj_t sum = qx_call_function_n_kw(QX_OBJ_FROM_PTR(&ulab_sum_obj), 1, 1, call_args);
    return ulab_math_apply(sum, root);
}

// Eigenvalues and eigenvectors (the columns) of a symmetric matrix by cyclic
// Jacobi rotations, until the off-diagonal part is negligible.
qx_obj_t ulab_eig(qx_obj_t o) {
    mat_t m = square_arg(o);
    size_t n = m.rows;
    float scale = max_abs(m);
    for (size_t r = 0; r < n; ++r) {
        for (size_t c = r + 1; c < n; ++c) {
            // The allowed difference grows with the largest element, so a matrix that is symmetric
            // but for rounding still passes. With a scale of 100 it is about 9.5e-5.
            if (std::fabs(m.v[r * n + c] - m.v[c * n + r]) > 8 * FLT_EPSILON * scale) {
                qx_raise_ValueError(QX_ERROR_TEXT("input matrix is asymmetric"));
            }
        }
    }
    mat_t vec = new_mat(n, n);
    for (size_t i = 0; i < n; ++i) {
        vec.v[i * n + i] = 1;
    }
    // Each sweep rotates every pair p, q once. The loop usually ends through the test below; the
    // limit of 64 bounds it when that isn't met, for example with NaN elements.
    for (int sweep = 0; sweep < 64; ++sweep) {
        ulab_checkpoint();
        float off = 0;
        for (size_t p = 0; p < n; ++p) {
            for (size_t q = p + 1; q < n; ++q) {
                off += m.v[p * n + q] * m.v[p * n + q];
            }
        }
        // off is a sum of squares, so the tolerance is squared too. A zero matrix meets it at
        // once.
        if (off <= FLT_EPSILON * FLT_EPSILON * scale * scale) {
            break;
        }
        for (size_t p = 0; p < n; ++p) {
            for (size_t q = p + 1; q < n; ++q) {
                float apq = m.v[p * n + q];
                if (apq == 0) {
                    continue;
                }
                // Finds the rotation that makes element (p, q) zero, choosing the smaller of the
                // two possible angles. For [[2, 1], [1, 2]] theta is 0, t is 1 and c and s are
                // both about 0.707, which leaves 1 and 3 on the diagonal. A theta of 0 must count
                // as positive, or t would be 0 and nothing would turn.
                float theta = (m.v[q * n + q] - m.v[p * n + p]) / (2 * apq);
                float t = (theta >= 0 ? 1.0f : -1.0f) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                float c = 1 / std::sqrt(t * t + 1);
                float s = t * c;
                // Columns first, then rows: the two loops together apply the rotation from both
                // sides, which keeps the matrix symmetric and its eigenvalues unchanged. Both old
                // values are read before either is written.
                for (size_t k = 0; k < n; ++k) {
                    float akp = m.v[k * n + p], akq = m.v[k * n + q];
                    m.v[k * n + p] = c * akp - s * akq;
                    m.v[k * n + q] = s * akp + c * akq;
                }
                for (size_t k = 0; k < n; ++k) {
                    float apk = m.v[p * n + k], aqk = m.v[q * n + k];
                    m.v[p * n + k] = c * apk - s * aqk;
                    m.v[q * n + k] = s * apk + c * aqk;
                }
                // The eigenvectors get the column rotation only, so column i of vec stays matched
                // to diagonal element i.
                for (size_t k = 0; k < n; ++k) {
                    float vkp = vec.v[k * n + p], vkq = vec.v[k * n + q];
                    vec.v[k * n + p] = c * vkp - s * vkq;
                    vec.v[k * n + q] = s * vkp + c * vkq;
                }
            }
        }
    }
    // The diagonal now holds the eigenvalues, returned in the order they stand, unsorted.
    ulab_ndarray_t* values = ulab_new_1d(ULAB_FLOAT, n);
    for (size_t i = 0; i < n; ++i) {
        memcpy(values->data + 4 * i, &m.v[i * n + i], 4);
    }
    qx_obj_t items[2] = {values, vec.a};
    return qx_obj_new_tuple(2, items);
}

qx_obj_t ulab_cholesky(qx_obj_t o) {
    mat_t m = square_arg(o);
    size_t n = m.rows;
    mat_t l = new_mat(n, n);
    for (size_t i = 0; i < n; ++i) {
        ulab_checkpoint();
        // Fills the lower factor row by row; an element needs only earlier rows and the part of
        // its own row to the left. Only the lower triangle of m is read. [[4, 2], [2, 5]] gives 2,
        // then 2 / 2 = 1, then sqrt(5 - 1) = 2.
        for (size_t j = 0; j <= i; ++j) {
            float s = m.v[i * n + j];
            for (size_t k = 0; k < j; ++k) {
                s -= l.v[i * n + k] * l.v[j * n + k];
            }
            if (i == j) {
                // The negated form also catches NaN, and it keeps zero out of the later divisions
                // by the diagonal.
                if (!(s > 0)) {
                    qx_raise_msg(&qx_type_LinAlgError, QX_ERROR_TEXT("Matrix is not positive definite"));
                }
                l.v[i * n + i] = std::sqrt(s);
            } else {
                l.v[i * n + j] = s / l.v[j * n + j];
            }
        }
    }
    return l.a;
}

// The reduced QR decomposition by Householder reflections, as LAPACK makes
// it: each reflection maps its column onto -sign(x0) * |x| e1.
qx_obj_t ulab_qr(qx_obj_t o) {
    mat_t r = matrix_arg(o);
    size_t m = r.rows, n = r.cols, k = QX_MIN(m, n);
    // Starts as the identity and gathers the reflections; it is cut down to k columns at the end.
    mat_t q = new_mat(m, m);
    for (size_t i = 0; i < m; ++i) {
        q.v[i * m + i] = 1;
    }
    float* v = m_new<float>(m + 1);
    for (size_t j = 0; j < k; ++j) {
        ulab_checkpoint();
        float norm = 0;
        for (size_t i = j; i < m; ++i) {
            norm += r.v[i * n + j] * r.v[i * n + j];
        }
        norm = std::sqrt(norm);
        // The column is already zero from the diagonal down, so there is nothing to reflect.
        if (norm == 0) {
            continue;
        }
        float x0 = r.v[j * n + j];
        // The sign is opposite to x0, so x0 - alpha adds two magnitudes and loses no digits. For
        // the column (3, 4) alpha is -5, v is (8, 4) and vnorm is 80; the factor d is 2 * 40 / 80
        // = 1, and the column becomes (-5, 0).
        float alpha = x0 > 0 ? -norm : norm;
        float vnorm = 0;
        for (size_t i = j; i < m; ++i) {
            v[i] = r.v[i * n + j] - (i == j ? alpha : 0);
            vnorm += v[i] * v[i];
        }
        if (vnorm == 0) {
            continue;
        }
        // Applies the reflection to r from the left, column by column.
        for (size_t c = 0; c < n; ++c) {
            float d = 0;
            for (size_t i = j; i < m; ++i) {
                d += v[i] * r.v[i * n + c];
            }
            d = 2 * d / vnorm;
            for (size_t i = j; i < m; ++i) {
                r.v[i * n + c] -= d * v[i];
            }
        }
        // Applies the same reflection to q from the right, row by row, so that q times r remains
        // the input matrix.
        for (size_t row = 0; row < m; ++row) {
            float d = 0;
            for (size_t i = j; i < m; ++i) {
                d += q.v[row * m + i] * v[i];
            }
            d = 2 * d / vnorm;
            for (size_t i = j; i < m; ++i) {
                q.v[row * m + i] -= d * v[i];
            }
        }
    }
    mat_t qk = new_mat(m, k);
    mat_t rk = new_mat(k, n);
    for (size_t i = 0; i < m; ++i) {
        for (size_t c = 0; c < k; ++c) {
            qk.v[i * k + c] = q.v[i * m + c];
        }
    }
    // Copies the upper triangle only, which leaves exact zeros below the diagonal in place of
    // rounding residue.
    for (size_t i = 0; i < k; ++i) {
        for (size_t c = i; c < n; ++c) {
            rk.v[i * n + c] = r.v[i * n + c];
        }
    }
    qx_obj_t items[2] = {qk.a, rk.a};
    return qx_obj_new_tuple(2, items);
}

// Solves t x = b for a triangular t (lower or upper) in place over b's columns.
void triangular_solve(const mat_t& t, mat_t& b, bool lower, bool transposed) {
    size_t n = t.rows;
    for (size_t step = 0; step < n; ++step) {
        ulab_checkpoint();
        // Transposing turns a lower triangle into an upper one, so the direction depends on both
        // flags. Forward starts at the first row, backward at the last; either way the unknowns a
        // row needs are already solved.
        bool forward = lower != transposed;
        size_t i = forward ? step : n - 1 - step;
        float d = t.v[i * n + i];
        if (d == 0) {
            qx_raise_msg_varg(&qx_type_LinAlgError, QX_ERROR_TEXT("singular matrix: resolution failed at diagonal %d"),
                              int(i));
        }
        for (size_t c = 0; c < b.cols; ++c) {
            float s = b.v[i * b.cols + c];
            for (size_t k = 0; k < n; ++k) {
                bool before = forward ? k < i : k > i;
                // Reads only the triangle in use, so whatever the other half holds has no effect.
                // For lower [[2, 0], [1, 4]] and b = (2, 9), x0 = 1 and x1 = (9 - 1) / 4 = 2.
                if (before) {
                    float tik = transposed ? t.v[k * n + i] : t.v[i * n + k];
                    s -= tik * b.v[k * b.cols + c];
                }
            }
            b.v[i * b.cols + c] = s / d;
        }
    }
}

// b as a matrix of columns (a 1-d b is one column), checked against t.
mat_t rhs_arg(qx_obj_t o, const mat_t& t, bool* was_vector) {
    ulab_ndarray_t* b = ulab_copy_as(ulab_from_obj(o, 0), ULAB_FLOAT);
    *was_vector = b->ndim == 1;
    if (b->ndim != 1 && b->ndim != 2) {
        qx_raise_ValueError(QX_ERROR_TEXT("the right-hand side must be a 1-d or 2-d array"));
    }
    size_t rows = b->ndim == 1 ? b->size : b->shape[2];
    if (rows != t.rows) {
        qx_raise_ValueError(QX_ERROR_TEXT("shapes of a and b are incompatible"));
    }
    // A 1-d b is seen as n rows of one column, but the array keeps its own shape, so the solution
    // comes back 1-d as well.
    return mat_t{b, reinterpret_cast<float*>(b->data), rows, b->ndim == 1 ? 1 : b->shape[3]};
}

qx_obj_t ulab_solve_triangular(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    static const qx_arg_t allowed[] = {
        {QX_QSTR_a, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_b, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_lower, QX_ARG_BOOL, qx_arg_default_bool(false)},
    };
    qx_arg_val_t args[3];
    qx_arg_parse_all(n_args, pos, kw, 3, allowed, args);
    mat_t t = square_arg(args[0].u_obj);
    bool vector;
    mat_t b = rhs_arg(args[1].u_obj, t, &vector);
    triangular_solve(t, b, args[2].u_bool, false);
    return b.a;
}

// cho_solve((c, lower), b): c is cholesky's factor; solves c c^T x = b (or c^T c for upper).
qx_obj_t ulab_cho_solve(qx_obj_t factor, qx_obj_t b_in) {
    qx_obj_t* items;
    qx_obj_get_array_fixed_n(factor, 2, &items);
    mat_t c = square_arg(items[0]);
    bool lower = qx_obj_is_true(items[1]);
    bool vector;
    mat_t b = rhs_arg(b_in, c, &vector);
    // Two triangular solves in a row, the second working on the result of the first. With a lower
    // c it is c first and then its transpose; with an upper c the transpose comes first.
    triangular_solve(c, b, lower, !lower);
    triangular_solve(c, b, lower, lower);
    return b.a;
}

}  // namespace

QX_DEFINE_CONST_FUN_OBJ_1(ulab_det_obj, ulab_det);
QX_DEFINE_CONST_FUN_OBJ_1(ulab_inv_obj, ulab_inv);
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_norm_obj, 1, ulab_norm);
QX_DEFINE_CONST_FUN_OBJ_1(ulab_eig_obj, ulab_eig);
QX_DEFINE_CONST_FUN_OBJ_1(ulab_cholesky_obj, ulab_cholesky);
QX_DEFINE_CONST_FUN_OBJ_1(ulab_qr_obj, ulab_qr);
QX_DEFINE_CONST_FUN_OBJ_KW(ulab_solve_triangular_obj, 2, ulab_solve_triangular);
QX_DEFINE_CONST_FUN_OBJ_2(ulab_cho_solve_obj, ulab_cho_solve);
