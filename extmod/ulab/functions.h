/*
 * The function objects each ulab file defines, for the module tables.
 */
#pragma once

#include "extmod/ulab/ulab.h"
#include "py/objdeps.h"

// Declares the built-in function objects so that module tables and other ulab files can refer to
// them across source files. The two macros differ in the object type, which has to match the macro
// that defines the function: VAR for the KW and VAR_BETWEEN forms, FIXED for the forms with a set
// number of arguments. The extern matters, since a const at namespace scope is otherwise local to
// its file in C++; a defining file therefore includes this header ahead of its definitions.
#define ULAB_FUN_VAR(name) extern const qx_obj_fun_builtin_var_t name##_obj
// For functions called with an exact number of positional arguments, such as ulab_det with one and
// ulab_cho_solve with two.
#define ULAB_FUN_FIXED(name) extern const qx_obj_fun_builtin_fixed_t name##_obj

// create.cpp
ULAB_FUN_VAR(ulab_array);
ULAB_FUN_VAR(ulab_asarray);
ULAB_FUN_VAR(ulab_zeros);
ULAB_FUN_VAR(ulab_ones);
ULAB_FUN_VAR(ulab_full);
ULAB_FUN_VAR(ulab_arange);
ULAB_FUN_VAR(ulab_linspace);
ULAB_FUN_VAR(ulab_logspace);
ULAB_FUN_VAR(ulab_eye);
ULAB_FUN_VAR(ulab_diag);
ULAB_FUN_VAR(ulab_frombuffer);
ULAB_FUN_VAR(ulab_concatenate);

// reduce.cpp
ULAB_FUN_VAR(ulab_sum);
ULAB_FUN_VAR(ulab_prod);
ULAB_FUN_VAR(ulab_mean);
ULAB_FUN_VAR(ulab_std);
ULAB_FUN_VAR(ulab_min);
ULAB_FUN_VAR(ulab_max);
ULAB_FUN_VAR(ulab_argmin);
ULAB_FUN_VAR(ulab_argmax);
ULAB_FUN_VAR(ulab_all);
ULAB_FUN_VAR(ulab_any);
ULAB_FUN_VAR(ulab_median);
ULAB_FUN_VAR(ulab_cumsum);
ULAB_FUN_VAR(ulab_diff);
ULAB_FUN_VAR(ulab_sort);
ULAB_FUN_VAR(ulab_argsort);
ULAB_FUN_VAR(ulab_flip);
ULAB_FUN_VAR(ulab_roll);

// ufunc.cpp
ULAB_FUN_FIXED(ulab_sin);
ULAB_FUN_FIXED(ulab_cos);
ULAB_FUN_FIXED(ulab_tan);
ULAB_FUN_FIXED(ulab_arcsin);
ULAB_FUN_FIXED(ulab_arccos);
ULAB_FUN_FIXED(ulab_arctan);
ULAB_FUN_FIXED(ulab_sinh);
ULAB_FUN_FIXED(ulab_cosh);
ULAB_FUN_FIXED(ulab_tanh);
ULAB_FUN_FIXED(ulab_arcsinh);
ULAB_FUN_FIXED(ulab_arccosh);
ULAB_FUN_FIXED(ulab_arctanh);
ULAB_FUN_FIXED(ulab_exp);
ULAB_FUN_FIXED(ulab_expm1);
ULAB_FUN_FIXED(ulab_log);
ULAB_FUN_FIXED(ulab_log2);
ULAB_FUN_FIXED(ulab_log10);
ULAB_FUN_FIXED(ulab_sqrt);
ULAB_FUN_FIXED(ulab_ceil);
ULAB_FUN_FIXED(ulab_floor);
ULAB_FUN_FIXED(ulab_degrees);
ULAB_FUN_FIXED(ulab_radians);
ULAB_FUN_VAR(ulab_around);
ULAB_FUN_FIXED(ulab_arctan2);
ULAB_FUN_FIXED(ulab_maximum);
ULAB_FUN_FIXED(ulab_minimum);
ULAB_FUN_FIXED(ulab_equal);
ULAB_FUN_FIXED(ulab_not_equal);
ULAB_FUN_FIXED(ulab_clip);
ULAB_FUN_FIXED(ulab_isfinite);
ULAB_FUN_FIXED(ulab_isinf);
ULAB_FUN_FIXED(ulab_where);
ULAB_FUN_FIXED(ulab_nonzero);
ULAB_FUN_VAR(ulab_vectorize);

// arrayfn.cpp
ULAB_FUN_VAR(ulab_interp);
ULAB_FUN_VAR(ulab_trapz);
ULAB_FUN_FIXED(ulab_polyfit);
ULAB_FUN_FIXED(ulab_polyval);
ULAB_FUN_FIXED(ulab_dot);
ULAB_FUN_FIXED(ulab_cross);
ULAB_FUN_FIXED(ulab_convolve);

// fft.cpp
ULAB_FUN_VAR(ulab_fft);
// VAR because the imaginary part is optional: one or two arguments are accepted.
ULAB_FUN_VAR(ulab_ifft);
ULAB_FUN_VAR(ulab_spectrogram);

// linalg.cpp
extern const qx_obj_type_t qx_type_LinAlgError;  // numpy.linalg.LinAlgError, an Exception
ULAB_FUN_FIXED(ulab_det);
ULAB_FUN_FIXED(ulab_inv);
// VAR because axis may be given by keyword, unlike the functions around it that take bare
// matrices.
ULAB_FUN_VAR(ulab_norm);
ULAB_FUN_FIXED(ulab_eig);
ULAB_FUN_FIXED(ulab_cholesky);
ULAB_FUN_FIXED(ulab_qr);
// Takes lower as an optional third argument, hence VAR.
ULAB_FUN_VAR(ulab_solve_triangular);
ULAB_FUN_FIXED(ulab_cho_solve);

// scipy.cpp
ULAB_FUN_VAR(ulab_bisect);
ULAB_FUN_VAR(ulab_newton);
ULAB_FUN_VAR(ulab_fmin);
ULAB_FUN_VAR(ulab_sosfilt);
ULAB_FUN_FIXED(ulab_erf);
ULAB_FUN_FIXED(ulab_erfc);
ULAB_FUN_FIXED(ulab_gamma);
ULAB_FUN_FIXED(ulab_gammaln);

// utils.cpp
ULAB_FUN_VAR(ulab_from_int16_buffer);
ULAB_FUN_VAR(ulab_from_uint16_buffer);
ULAB_FUN_VAR(ulab_from_int32_buffer);
ULAB_FUN_VAR(ulab_from_uint32_buffer);
