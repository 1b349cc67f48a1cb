/*
 * What the ulab files share beyond the array core: print options, the
 * functions that methods and module functions both reach, and the module
 * objects for the registry.
 */
#pragma once

#include "extmod/ulab/ndarray.h"

struct qx_obj_module_t;
struct qx_obj_fun_builtin_var_t;
struct qx_obj_fun_builtin_fixed_t;

size_t ulab_print_threshold();
size_t ulab_print_edgeitems();

// Sorts a in place along the axis argument (None: the flattened array, which must be contiguous).
void ulab_sort_along(ulab_ndarray_t* a, qx_obj_t axis);
// A view with the axes permuted (None: reversed).
qx_obj_t ulab_transpose(ulab_ndarray_t* a, qx_obj_t axes);
// fn of a number as a float, of anything else as a float array.
qx_obj_t ulab_math_apply(qx_obj_t x, ulab_float_fn_t fn);
// The float value of a 1-element array or a number.
float ulab_float_arg(qx_obj_t o);
// Calls f(x) for a Python callable f at the float x, answering a float.
float ulab_call_float(qx_obj_t f, float x);

extern const qx_obj_module_t ulab_module;
extern const qx_obj_module_t ulab_numpy_module;
extern const qx_obj_module_t ulab_numpy_fft_module;
extern const qx_obj_module_t ulab_numpy_linalg_module;
extern const qx_obj_module_t ulab_scipy_module;
extern const qx_obj_module_t ulab_scipy_linalg_module;
extern const qx_obj_module_t ulab_scipy_optimize_module;
extern const qx_obj_module_t ulab_scipy_signal_module;
extern const qx_obj_module_t ulab_scipy_special_module;
extern const qx_obj_module_t ulab_utils_module;
