/*
 * numpy.fft and the spectrogram of ulab.utils. There are no complex arrays,
 * so a transform takes the real part and an optional imaginary part and
 * answers the pair (real, imaginary) of float arrays: NumPy's complex result
 * split in two. Lengths are powers of two; the transform is the iterative
 * radix-2 one, in place on two float arrays. The twiddles of a stage come
 * from one sine and cosine by a recurrence kept in double precision, whose
 * rounding stays far below the float results' over a stage of 512 steps.
 */
#include <cmath>
#include <utility>

#include "extmod/ulab/functions.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

namespace {

void transform(float* re, float* im, size_t n, bool inverse) {
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        ulab_checkpoint();
        double angle = (inverse ? 2.0 : -2.0) * 3.14159265358979323846 / static_cast<double>(len);
        double step_r = std::cos(angle), step_i = std::sin(angle);
        double twr = 1, twi = 0;
        for (size_t k = 0; k < len / 2; ++k) {
            auto wr = static_cast<float>(twr);
            auto wi = static_cast<float>(twi);
            double next = twr * step_r - twi * step_i;
            twi = twr * step_i + twi * step_r;
            twr = next;
            for (size_t i = k; i < n; i += len) {
                size_t j = i + len / 2;
                float tr = re[j] * wr - im[j] * wi;
                float ti = re[j] * wi + im[j] * wr;
                re[j] = re[i] - tr;
                im[j] = im[i] - ti;
                re[i] += tr;
                im[i] += ti;
            }
        }
    }
    if (inverse) {
        for (size_t i = 0; i < n; ++i) {
            re[i] /= static_cast<float>(n);
            im[i] /= static_cast<float>(n);
        }
    }
}

ulab_ndarray_t* part_arg(qx_obj_t o) {
    ulab_ndarray_t* a = ulab_copy_as(ulab_from_obj(o, 0), ULAB_FLOAT);
    if (a->ndim != 1) {
        qx_raise_ValueError(QX_ERROR_TEXT("the input must be a 1-d array"));
    }
    return a;
}

// The two parts, transformed in place.
void transform_args(size_t n_args, const qx_obj_t* args, bool inverse, ulab_ndarray_t** re, ulab_ndarray_t** im) {
    *re = part_arg(args[0]);
    size_t n = (*re)->size;
    if (n == 0 || (n & (n - 1)) != 0) {
        qx_raise_ValueError(QX_ERROR_TEXT("input array length must be power of 2"));
    }
    if (n_args > 1) {
        *im = part_arg(args[1]);
        if ((*im)->size != n) {
            qx_raise_ValueError(QX_ERROR_TEXT("real and imaginary parts must be of equal length"));
        }
    } else {
        *im = ulab_new_1d(ULAB_FLOAT, n);
    }
    transform(reinterpret_cast<float*>((*re)->data), reinterpret_cast<float*>((*im)->data), n, inverse);
}

qx_obj_t pair(ulab_ndarray_t* re, ulab_ndarray_t* im) {
    qx_obj_t items[2] = {re, im};
    return qx_obj_new_tuple(2, items);
}

qx_obj_t ulab_fft(size_t n_args, const qx_obj_t* args) {
    ulab_ndarray_t *re, *im;
    transform_args(n_args, args, false, &re, &im);
    return pair(re, im);
}

qx_obj_t ulab_ifft(size_t n_args, const qx_obj_t* args) {
    ulab_ndarray_t *re, *im;
    transform_args(n_args, args, true, &re, &im);
    return pair(re, im);
}

// The magnitudes of the transform of a real signal.
qx_obj_t ulab_spectrogram(size_t n_args, const qx_obj_t* args) {
    ulab_ndarray_t *re, *im;
    transform_args(n_args, args, false, &re, &im);
    auto* r = reinterpret_cast<float*>(re->data);
    const auto* i = reinterpret_cast<const float*>(im->data);
    for (size_t k = 0; k < re->size; ++k) {
        r[k] = std::sqrt(r[k] * r[k] + i[k] * i[k]);
    }
    return re;
}

}  // namespace

QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ulab_fft_obj, 1, 2, ulab_fft);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ulab_ifft_obj, 1, 2, ulab_ifft);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ulab_spectrogram_obj, 1, 2, ulab_spectrogram);
