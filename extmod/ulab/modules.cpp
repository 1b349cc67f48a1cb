/*
 * The ulab module family as the registry sees it: ulab holds numpy, scipy
 * and utils as attributes, so that `from ulab import numpy` and
 * `import ulab.numpy` both find the same constant modules, and every dotted
 * name is also an entry of the built-in registry. The print options are the
 * one piece of mutable state, kept in the interpreter's root pointers' stead
 * as two plain words (they hold no object).
 */
#include "extmod/ulab/functions.h"
#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"

// ---- print options ----

namespace {

// Builds the constant tables through which a script finds the array functions. A lookup goes from
// a module record to its globals dict and on to a row that pairs an interned name with the address
// of an object, which may be another module. Rows point forward at modules defined near the end,
// so the tree is complete at build time and needs no set-up call. The two print limits are the
// exception: set_printoptions writes them, get_printoptions reports them, and the array printer
// reads them through two accessors.
constexpr size_t DEFAULT_THRESHOLD = 1000;
// Items shown at each end of a shortened dimension. With 3, a dimension of 10 shows items 0 to 2,
// then dots, then items 7 to 9.
constexpr size_t DEFAULT_EDGEITEMS = 3;
// Compared with an array's total element count, not with the length of one dimension. The test is
// "greater than", so at the default 1000 elements print in full and 1001 are summarised.
size_t print_threshold = DEFAULT_THRESHOLD;
size_t print_edgeitems = DEFAULT_EDGEITEMS;

// Both options are keyword-only and default to None, which means "leave as it is". So
// set_printoptions(edgeitems=5) changes one limit and keeps the other.
qx_obj_t set_printoptions(size_t n_args, const qx_obj_t* pos, qx_map_t* kw) {
    // The order of these rows fixes the indexes below: args[0] is threshold and args[1] is
    // edgeitems. The array size and the count passed to the parser have to grow together with the
    // table.
    static const qx_arg_t allowed[] = {
        {QX_QSTR_threshold, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
        {QX_QSTR_edgeitems, QX_ARG_KW_ONLY | QX_ARG_OBJ, QX_ROM_NONE},
    };
    qx_arg_val_t args[2];
    qx_arg_parse_all(n_args, pos, kw, 2, allowed, args);
    // The None test has to come before the integer conversion, since None is not a number and
    // would raise instead of leaving the limit alone.
    if (args[0].u_obj != qx_const_none) {
        // The range check runs on the signed value before the cast; a negative number cast to
        // size_t would turn into a huge limit. Zero is accepted and makes any array with at least
        // one element count as large.
        print_threshold = static_cast<size_t>(qx_arg_validate_int_min(qx_obj_get_int(args[0].u_obj), 0, QX_QSTR_threshold));
    }
    if (args[1].u_obj != qx_const_none) {
        // With the lower bound of 1 a shortened dimension still shows its first and last item:
        // five items print as item 0, dots, item 4.
        print_edgeitems = static_cast<size_t>(qx_arg_validate_int_range(qx_obj_get_int(args[1].u_obj), 1, 1000, QX_QSTR_edgeitems));
    }
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_KW(set_printoptions_obj, 0, set_printoptions);

// Makes a new dict on each call, so a script that edits the result does not change the limits. The
// keys are the same names the setter takes as keywords.
qx_obj_t get_printoptions() {
    qx_obj_t d = qx_obj_new_dict(2);
    qx_obj_dict_store(d, QX_OBJ_NEW_QSTR(QX_QSTR_threshold), QX_OBJ_NEW_SMALL_INT(print_threshold));
    qx_obj_dict_store(d, QX_OBJ_NEW_QSTR(QX_QSTR_edgeitems), QX_OBJ_NEW_SMALL_INT(print_edgeitems));
    return d;
}
QX_DEFINE_CONST_FUN_OBJ_0(get_printoptions_obj, get_printoptions);

}  // namespace

// The variables have internal linkage, so the printer in ndarray.cpp reads them through these
// calls. It asks at print time, and a new setting therefore shows in the next print.
size_t ulab_print_threshold() { return print_threshold; }
size_t ulab_print_edgeitems() { return print_edgeitems; }

// ---- the modules ----

// Names are spelled out: the interned-string generator finds them in the text.
#define ULAB_ENTRY(qst, obj) {QX_ROM_QSTR(qst), QX_ROM_PTR(&obj)}

namespace {

// The dtype rows index ulab_dtype_objs by position, so they must follow the order of that array in
// ndarray.cpp: a reordering there would silently bind uint8 or bool to another type. Some names
// share one object: float and float32 are both entry 4, bool and bool_ both entry 5, and empty is
// the zeros function.
const qx_rom_map_elem_t numpy_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_numpy)},
    ULAB_ENTRY(QX_QSTR_ndarray, ulab_ndarray_type),
    ULAB_ENTRY(QX_QSTR_fft, ulab_numpy_fft_module),
    ULAB_ENTRY(QX_QSTR_linalg, ulab_numpy_linalg_module),
    ULAB_ENTRY(QX_QSTR_uint8, ulab_dtype_objs[0]),
    ULAB_ENTRY(QX_QSTR_int8, ulab_dtype_objs[1]),
    ULAB_ENTRY(QX_QSTR_uint16, ulab_dtype_objs[2]),
    ULAB_ENTRY(QX_QSTR_int16, ulab_dtype_objs[3]),
    ULAB_ENTRY(QX_QSTR_float, ulab_dtype_objs[4]),
    ULAB_ENTRY(QX_QSTR_float32, ulab_dtype_objs[4]),
    ULAB_ENTRY(QX_QSTR_bool, ulab_dtype_objs[5]),
    ULAB_ENTRY(QX_QSTR_bool_, ulab_dtype_objs[5]),
    ULAB_ENTRY(QX_QSTR_set_printoptions, set_printoptions_obj),
    ULAB_ENTRY(QX_QSTR_get_printoptions, get_printoptions_obj),
    ULAB_ENTRY(QX_QSTR_array, ulab_array_obj),
    ULAB_ENTRY(QX_QSTR_asarray, ulab_asarray_obj),
    ULAB_ENTRY(QX_QSTR_zeros, ulab_zeros_obj),
    ULAB_ENTRY(QX_QSTR_ones, ulab_ones_obj),
    ULAB_ENTRY(QX_QSTR_full, ulab_full_obj),
    ULAB_ENTRY(QX_QSTR_empty, ulab_zeros_obj),
    ULAB_ENTRY(QX_QSTR_arange, ulab_arange_obj),
    ULAB_ENTRY(QX_QSTR_linspace, ulab_linspace_obj),
    ULAB_ENTRY(QX_QSTR_logspace, ulab_logspace_obj),
    ULAB_ENTRY(QX_QSTR_eye, ulab_eye_obj),
    ULAB_ENTRY(QX_QSTR_diag, ulab_diag_obj),
    ULAB_ENTRY(QX_QSTR_frombuffer, ulab_frombuffer_obj),
    ULAB_ENTRY(QX_QSTR_concatenate, ulab_concatenate_obj),
    ULAB_ENTRY(QX_QSTR_sum, ulab_sum_obj),
    ULAB_ENTRY(QX_QSTR_prod, ulab_prod_obj),
    ULAB_ENTRY(QX_QSTR_mean, ulab_mean_obj),
    ULAB_ENTRY(QX_QSTR_std, ulab_std_obj),
    ULAB_ENTRY(QX_QSTR_min, ulab_min_obj),
    ULAB_ENTRY(QX_QSTR_max, ulab_max_obj),
    ULAB_ENTRY(QX_QSTR_argmin, ulab_argmin_obj),
    ULAB_ENTRY(QX_QSTR_argmax, ulab_argmax_obj),
    ULAB_ENTRY(QX_QSTR_all, ulab_all_obj),
    ULAB_ENTRY(QX_QSTR_any, ulab_any_obj),
    ULAB_ENTRY(QX_QSTR_median, ulab_median_obj),
    ULAB_ENTRY(QX_QSTR_cumsum, ulab_cumsum_obj),
    ULAB_ENTRY(QX_QSTR_diff, ulab_diff_obj),
    ULAB_ENTRY(QX_QSTR_sort, ulab_sort_obj),
    ULAB_ENTRY(QX_QSTR_argsort, ulab_argsort_obj),
    ULAB_ENTRY(QX_QSTR_flip, ulab_flip_obj),
    ULAB_ENTRY(QX_QSTR_roll, ulab_roll_obj),
    ULAB_ENTRY(QX_QSTR_sin, ulab_sin_obj),
    ULAB_ENTRY(QX_QSTR_cos, ulab_cos_obj),
    ULAB_ENTRY(QX_QSTR_tan, ulab_tan_obj),
    ULAB_ENTRY(QX_QSTR_arcsin, ulab_arcsin_obj),
    ULAB_ENTRY(QX_QSTR_arccos, ulab_arccos_obj),
    ULAB_ENTRY(QX_QSTR_arctan, ulab_arctan_obj),
    ULAB_ENTRY(QX_QSTR_sinh, ulab_sinh_obj),
    ULAB_ENTRY(QX_QSTR_cosh, ulab_cosh_obj),
    ULAB_ENTRY(QX_QSTR_tanh, ulab_tanh_obj),
    ULAB_ENTRY(QX_QSTR_arcsinh, ulab_arcsinh_obj),
    ULAB_ENTRY(QX_QSTR_arccosh, ulab_arccosh_obj),
    ULAB_ENTRY(QX_QSTR_arctanh, ulab_arctanh_obj),
    ULAB_ENTRY(QX_QSTR_exp, ulab_exp_obj),
    ULAB_ENTRY(QX_QSTR_expm1, ulab_expm1_obj),
    ULAB_ENTRY(QX_QSTR_log, ulab_log_obj),
    ULAB_ENTRY(QX_QSTR_log2, ulab_log2_obj),
    ULAB_ENTRY(QX_QSTR_log10, ulab_log10_obj),
    ULAB_ENTRY(QX_QSTR_sqrt, ulab_sqrt_obj),
    ULAB_ENTRY(QX_QSTR_ceil, ulab_ceil_obj),
    ULAB_ENTRY(QX_QSTR_floor, ulab_floor_obj),
    ULAB_ENTRY(QX_QSTR_degrees, ulab_degrees_obj),
    ULAB_ENTRY(QX_QSTR_radians, ulab_radians_obj),
    ULAB_ENTRY(QX_QSTR_around, ulab_around_obj),
    ULAB_ENTRY(QX_QSTR_arctan2, ulab_arctan2_obj),
    ULAB_ENTRY(QX_QSTR_maximum, ulab_maximum_obj),
    ULAB_ENTRY(QX_QSTR_minimum, ulab_minimum_obj),
    ULAB_ENTRY(QX_QSTR_equal, ulab_equal_obj),
    ULAB_ENTRY(QX_QSTR_not_equal, ulab_not_equal_obj),
    ULAB_ENTRY(QX_QSTR_clip, ulab_clip_obj),
    ULAB_ENTRY(QX_QSTR_isfinite, ulab_isfinite_obj),
    ULAB_ENTRY(QX_QSTR_isinf, ulab_isinf_obj),
    ULAB_ENTRY(QX_QSTR_where, ulab_where_obj),
    ULAB_ENTRY(QX_QSTR_nonzero, ulab_nonzero_obj),
    ULAB_ENTRY(QX_QSTR_vectorize, ulab_vectorize_obj),
    ULAB_ENTRY(QX_QSTR_interp, ulab_interp_obj),
    ULAB_ENTRY(QX_QSTR_trapz, ulab_trapz_obj),
    ULAB_ENTRY(QX_QSTR_polyfit, ulab_polyfit_obj),
    ULAB_ENTRY(QX_QSTR_polyval, ulab_polyval_obj),
    ULAB_ENTRY(QX_QSTR_dot, ulab_dot_obj),
    ULAB_ENTRY(QX_QSTR_cross, ulab_cross_obj),
    ULAB_ENTRY(QX_QSTR_convolve, ulab_convolve_obj),
};
QX_DEFINE_CONST_DICT(numpy_globals, numpy_table);

}  // namespace

// Defined outside the unnamed namespace because the name is also used beyond this file. The
// submodules in numpy_table are used before their definitions, which works because the header
// declares them.
QX_DEFINE_CONST_MODULE(ulab_numpy_module, numpy_globals);

namespace {

// The name fft occurs at two levels without a clash: in numpy_table it is this module, and here it
// is the function, so a script calls numpy.fft.fft.
const qx_rom_map_elem_t fft_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_ulab_dot_numpy_dot_fft)},
    ULAB_ENTRY(QX_QSTR_fft, ulab_fft_obj),
    ULAB_ENTRY(QX_QSTR_ifft, ulab_ifft_obj),
};
QX_DEFINE_CONST_DICT(fft_globals, fft_table);

// LinAlgError is an exception type rather than a function; having it here lets a script write
// "except numpy.linalg.LinAlgError".
const qx_rom_map_elem_t linalg_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_ulab_dot_numpy_dot_linalg)},
    ULAB_ENTRY(QX_QSTR_LinAlgError, qx_type_LinAlgError),
    ULAB_ENTRY(QX_QSTR_det, ulab_det_obj),
    ULAB_ENTRY(QX_QSTR_inv, ulab_inv_obj),
    ULAB_ENTRY(QX_QSTR_norm, ulab_norm_obj),
    ULAB_ENTRY(QX_QSTR_eig, ulab_eig_obj),
    ULAB_ENTRY(QX_QSTR_cholesky, ulab_cholesky_obj),
    ULAB_ENTRY(QX_QSTR_qr, ulab_qr_obj),
};
QX_DEFINE_CONST_DICT(linalg_globals, linalg_table);

// A different module from numpy.linalg, with other functions. The scipy prefix keeps the two sets
// of C++ symbols apart.
const qx_rom_map_elem_t scipy_linalg_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_ulab_dot_scipy_dot_linalg)},
    ULAB_ENTRY(QX_QSTR_solve_triangular, ulab_solve_triangular_obj),
    ULAB_ENTRY(QX_QSTR_cho_solve, ulab_cho_solve_obj),
};
QX_DEFINE_CONST_DICT(scipy_linalg_globals, scipy_linalg_table);

const qx_rom_map_elem_t optimize_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_ulab_dot_scipy_dot_optimize)},
    ULAB_ENTRY(QX_QSTR_bisect, ulab_bisect_obj),
    ULAB_ENTRY(QX_QSTR_newton, ulab_newton_obj),
    ULAB_ENTRY(QX_QSTR_fmin, ulab_fmin_obj),
};
QX_DEFINE_CONST_DICT(optimize_globals, optimize_table);

const qx_rom_map_elem_t signal_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_ulab_dot_scipy_dot_signal)},
    ULAB_ENTRY(QX_QSTR_sosfilt, ulab_sosfilt_obj),
};
QX_DEFINE_CONST_DICT(signal_globals, signal_table);

const qx_rom_map_elem_t special_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_ulab_dot_scipy_dot_special)},
    ULAB_ENTRY(QX_QSTR_erf, ulab_erf_obj),
    ULAB_ENTRY(QX_QSTR_erfc, ulab_erfc_obj),
    ULAB_ENTRY(QX_QSTR_gamma, ulab_gamma_obj),
    ULAB_ENTRY(QX_QSTR_gammaln, ulab_gammaln_obj),
};
QX_DEFINE_CONST_DICT(special_globals, special_table);

const qx_rom_map_elem_t utils_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_ulab_dot_utils)},
    ULAB_ENTRY(QX_QSTR_from_int16_buffer, ulab_from_int16_buffer_obj),
    ULAB_ENTRY(QX_QSTR_from_uint16_buffer, ulab_from_uint16_buffer_obj),
    ULAB_ENTRY(QX_QSTR_from_int32_buffer, ulab_from_int32_buffer_obj),
    ULAB_ENTRY(QX_QSTR_from_uint32_buffer, ulab_from_uint32_buffer_obj),
    ULAB_ENTRY(QX_QSTR_spectrogram, ulab_spectrogram_obj),
};
QX_DEFINE_CONST_DICT(utils_globals, utils_table);

// Holds submodules but no functions, so scipy.special.erf takes one more lookup than numpy.exp.
const qx_rom_map_elem_t scipy_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_ulab_dot_scipy)},
    ULAB_ENTRY(QX_QSTR_linalg, ulab_scipy_linalg_module),
    ULAB_ENTRY(QX_QSTR_optimize, ulab_scipy_optimize_module),
    ULAB_ENTRY(QX_QSTR_signal, ulab_scipy_signal_module),
    ULAB_ENTRY(QX_QSTR_special, ulab_scipy_special_module),
};
QX_DEFINE_CONST_DICT(scipy_globals, scipy_table);

// The name and version rows are written out because their values are interned strings, while
// ULAB_ENTRY takes the address of an object.
const qx_rom_map_elem_t ulab_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_ulab)},
    {QX_ROM_QSTR(QX_QSTR___version__), QX_ROM_QSTR(QX_QSTR_1_dot_0_dot_0)},
    ULAB_ENTRY(QX_QSTR_numpy, ulab_numpy_module),
    ULAB_ENTRY(QX_QSTR_scipy, ulab_scipy_module),
    ULAB_ENTRY(QX_QSTR_utils, ulab_utils_module),
};
QX_DEFINE_CONST_DICT(ulab_globals, ulab_table);

}  // namespace

// A further submodule needs its table and dict, a module record here, a row in the parent's table,
// and an entry in the built-in registry for its dotted name.
QX_DEFINE_CONST_MODULE(ulab_module, ulab_globals);
QX_DEFINE_CONST_MODULE(ulab_numpy_fft_module, fft_globals);
QX_DEFINE_CONST_MODULE(ulab_numpy_linalg_module, linalg_globals);
// Take care with the pairing: linalg_globals and scipy_linalg_globals have the same type, so
// swapping them would still compile.
QX_DEFINE_CONST_MODULE(ulab_scipy_linalg_module, scipy_linalg_globals);
QX_DEFINE_CONST_MODULE(ulab_scipy_optimize_module, optimize_globals);
QX_DEFINE_CONST_MODULE(ulab_scipy_signal_module, signal_globals);
QX_DEFINE_CONST_MODULE(ulab_scipy_special_module, special_globals);
QX_DEFINE_CONST_MODULE(ulab_utils_module, utils_globals);
QX_DEFINE_CONST_MODULE(ulab_scipy_module, scipy_globals);
