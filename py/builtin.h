/*
 * The native builtin function objects, defined beside their helpers in the
 * builtin*.cpp files and listed in the builtins module's table.
 */
#pragma once

#include "py/map.h"
#include "py/objdeps.h"

// Declares the function objects for Python's built-in functions, and gives them one shared helper
// for reading keyword arguments. Each object has either a fixed or a var type, and its definition
// must use the same one. In C++ a namespace-scope const is private to its source file unless an
// extern declaration comes first, so a defining file needs this header, or its own extern, for the
// other files to link to the object.
extern const qx_obj_fun_builtin_var_t qx_builtin___build_class___obj;
extern const qx_obj_fun_builtin_var_t qx_builtin___import___obj;
extern const qx_obj_fun_builtin_fixed_t qx_builtin___repl_print___obj;
extern const qx_obj_fun_builtin_fixed_t qx_builtin_abs_obj;
extern const qx_obj_fun_builtin_fixed_t qx_builtin_all_obj;
extern const qx_obj_fun_builtin_fixed_t qx_builtin_any_obj;
extern const qx_obj_fun_builtin_fixed_t qx_builtin_bin_obj;
extern const qx_obj_fun_builtin_fixed_t qx_builtin_callable_obj;
extern const qx_obj_fun_builtin_var_t qx_builtin_compile_obj;
extern const qx_obj_fun_builtin_fixed_t qx_builtin_chr_obj;
extern const qx_obj_fun_builtin_fixed_t qx_builtin_delattr_obj;
extern const qx_obj_fun_builtin_var_t qx_builtin_dir_obj;
extern const qx_obj_fun_builtin_fixed_t qx_builtin_divmod_obj;
extern const qx_obj_fun_builtin_var_t qx_builtin_eval_obj;
extern const qx_obj_fun_builtin_var_t qx_builtin_exec_obj;
// Python's getattr takes an optional third argument, the default, so its argument count varies;
// setattr always takes three and hasattr two, which suits the fixed type.
extern const qx_obj_fun_builtin_var_t qx_builtin_getattr_obj;
extern const qx_obj_fun_builtin_fixed_t qx_builtin_setattr_obj;
extern const qx_obj_fun_builtin_fixed_t qx_builtin_globals_obj;
extern const qx_obj_fun_builtin_fixed_t qx_builtin_hasattr_obj;
extern const qx_obj_fun_builtin_fixed_t qx_builtin_hash_obj;
extern const qx_obj_fun_builtin_fixed_t qx_builtin_hex_obj;
extern const qx_obj_fun_builtin_fixed_t qx_builtin_id_obj;
extern const qx_obj_fun_builtin_var_t qx_builtin_input_obj;
extern const qx_obj_fun_builtin_fixed_t qx_builtin_iter_obj;
extern const qx_obj_fun_builtin_fixed_t qx_builtin_len_obj;
extern const qx_obj_fun_builtin_fixed_t qx_builtin_locals_obj;
extern const qx_obj_fun_builtin_var_t qx_builtin_max_obj;
extern const qx_obj_fun_builtin_var_t qx_builtin_min_obj;
extern const qx_obj_fun_builtin_var_t qx_builtin_next_obj;
extern const qx_obj_fun_builtin_fixed_t qx_builtin_oct_obj;
extern const qx_obj_fun_builtin_fixed_t qx_builtin_ord_obj;
extern const qx_obj_fun_builtin_var_t qx_builtin_pow_obj;
extern const qx_obj_fun_builtin_var_t qx_builtin_print_obj;
extern const qx_obj_fun_builtin_fixed_t qx_builtin_repr_obj;
extern const qx_obj_fun_builtin_var_t qx_builtin_round_obj;
extern const qx_obj_fun_builtin_var_t qx_builtin_sorted_obj;
extern const qx_obj_fun_builtin_var_t qx_builtin_sum_obj;

// A keyword argument of a builtin, or dflt when it was not given.
inline qx_obj_t qx_builtin_kw_arg(qx_map_t* kw, qstr name, qx_obj_t dflt) {
    // The null test comes first, so a call that brings no keyword map goes straight to the
    // default. The name is wrapped as an object because the lookup takes its key in that form.
    qx_map_elem_t* e = kw == nullptr ? nullptr : qx_map_lookup(kw, QX_OBJ_NEW_QSTR(name), QX_MAP_LOOKUP);
    // Only a missing entry selects dflt. A None passed explicitly, as in sorted(x, key=None), is
    // returned as given, so a builtin that treats None as absent must test for it.
    return e == nullptr ? dflt : e->value;
}
