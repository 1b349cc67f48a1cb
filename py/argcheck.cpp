// Argument checking. The culprit search for a bad keyword runs only on the
// error path; a keyword naming an argument already given positionally is
// reported as unexpected, because the search starts after the positional ones.
#include "py/argcheck.h"

#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Builds the wrong-type error for the validators that accept one type; the object's actual type
// name is read from its type record. Being noreturn, it lets a caller such as
// qx_arg_validate_type_float return its local after the failed branch without an uninitialised
// path.
[[noreturn]] void raise_type_mismatch(qstr arg_name, qstr wanted, qx_const_obj_t obj) {
    qx_raise_TypeError_varg(QX_ERROR_TEXT("%q must be of type %q, not %q"), arg_name, wanted,
                            static_cast<qstr>(qx_obj_get_type(obj)->name));
}

// A string value comes in two forms, a qstr or an object of qx_type_str, so both tests are needed;
// with only one, half of the valid strings would be rejected.
bool is_str(qx_const_obj_t obj) {
    return qx_obj_is_qstr(obj) || qx_obj_is_type(obj, &qx_type_str);
}

// The kind in the flags picks which field of the result is written, so the caller must read the
// field that belongs to that kind. Kinds other than bool and int are stored as the object itself
// with no type check, which is left to the caller, for example through qx_arg_validate_type.
qx_arg_val_t convert(const qx_arg_t& arg, qx_obj_t given) {
    qx_arg_val_t v;
    // The same flags word also carries QX_ARG_REQUIRED and QX_ARG_KW_ONLY, so the kind is masked
    // out before it is compared.
    switch (arg.flags & QX_ARG_KIND_MASK) {
        case QX_ARG_BOOL:
            v.u_bool = qx_obj_is_true(given);
            break;
        case QX_ARG_INT:
            v.u_int = qx_obj_get_int(given);
            break;
        default:
            v.u_obj = given;
            break;
    }
    return v;
}

// Names the first key in table order that matches no argument still open to keywords. With allowed
// names a and b, the call f(1, a=2) has n_pos 1, so only b is compared and a is reported. Keys
// must be qstrs, since they are compared and printed as such.
[[noreturn]] void raise_bad_keyword(size_t n_pos, qx_map_t* kws, size_t n_allowed, const qx_arg_t* allowed) {
    // The scan covers the allocated slots, not the used count, because entries may lie scattered
    // among empty or deleted slots, which are skipped.
    for (size_t k = 0; k < kws->alloc; k++) {
        qx_obj_t key = kws->table[k].key;
        if (key == QX_OBJ_NULL || key == QX_OBJ_SENTINEL) {
            continue;
        }
        bool named = false;
        for (size_t i = n_pos; i < n_allowed && !named; i++) {
            named = key == QX_OBJ_NEW_QSTR(allowed[i].qst);
        }
        if (!named) {
            qx_raise_TypeError_varg(QX_ERROR_TEXT("unexpected keyword argument '%q'"), QX_OBJ_QSTR_VALUE(key));
        }
    }
    // Reached when each key has a matching name yet the counts still differ, as when the map holds
    // the same keyword twice.
    qx_raise_TypeError(QX_ERROR_TEXT("extra keyword arguments given"));
}

}  // namespace

// The signature word packs three values: bit 0 says keywords are accepted, the maximum starts at
// bit 1 and the minimum at bit 17. A minimum of 1 and maximum of 3 without keywords is (1 << 17) |
// (3 << 1) = 131078. After the shift by one the minimum's bits remain above the maximum, so the
// mask must remove them.
void qx_arg_check_num_sig(size_t n_args, size_t n_kw, uint32_t sig) {
    size_t n_min = sig >> 17;
    size_t n_max = (sig >> 1) & QX_OBJ_FUN_ARGS_MAX;
    if (n_kw != 0 && !(sig & 1)) {
        qx_raise_TypeError(QX_ERROR_TEXT("function doesn't take keyword arguments"));
    }
    if (n_min == n_max) {
        if (n_args != n_min) {
            qx_raise_TypeError_varg(QX_ERROR_TEXT("function takes %d positional arguments but %d were given"),
                                    static_cast<int>(n_min), static_cast<int>(n_args));
        }
        return;
    }
    // The message gives the shortfall, not the minimum: a minimum of 3 with 1 argument given
    // reports 2 missing.
    if (n_args < n_min) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("function missing %d required positional arguments"),
                                static_cast<int>(n_min - n_args));
    }
    if (n_args > n_max) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("function expected at most %d arguments, got %d"),
                                static_cast<int>(n_max), static_cast<int>(n_args));
    }
}

// Walks the allowed arguments in order and fills each slot from the positional value, else the
// keyword, else the default. The caller provides n_allowed slots in out_vals; when an error is
// raised, the earlier slots have already been written. A null kws means no keywords.
void qx_arg_parse_all(size_t n_pos, const qx_obj_t* pos, qx_map_t* kws, size_t n_allowed, const qx_arg_t* allowed,
                      qx_arg_val_t* out_vals) {
    // Counts the keywords that found an argument, so a stray one is detected by comparing totals,
    // without a search on the normal path.
    size_t kws_used = 0;
    for (size_t i = 0; i < n_allowed; i++) {
        qx_obj_t given;
        if (i < n_pos) {
            if (allowed[i].flags & QX_ARG_KW_ONLY) {
                qx_raise_TypeError(QX_ERROR_TEXT("extra positional arguments given"));
            }
            given = pos[i];
        } else {
            qx_map_elem_t* kw = kws ? qx_map_lookup(kws, QX_OBJ_NEW_QSTR(allowed[i].qst), QX_MAP_LOOKUP) : nullptr;
            if (kw == nullptr) {
                if (allowed[i].flags & QX_ARG_REQUIRED) {
                    qx_raise_TypeError_varg(QX_ERROR_TEXT("'%q' argument required"), static_cast<qstr>(allowed[i].qst));
                }
                // The default bypasses convert, so defval must already hold the field that matches
                // the argument's kind.
                out_vals[i] = allowed[i].defval;
                continue;
            }
            kws_used++;
            given = kw->value;
        }
        out_vals[i] = convert(allowed[i], given);
    }
    // The loop reads at most n_allowed positional values, so a surplus is noticed only here, after
    // conversion errors in the accepted ones.
    if (n_pos > n_allowed) {
        qx_raise_TypeError(QX_ERROR_TEXT("extra positional arguments given"));
    }
    if (kws && kws_used < kws->used) {
        raise_bad_keyword(n_pos, kws, n_allowed, allowed);
    }
}

// Expects args to hold n_pos values followed by n_kw key and value pairs: with n_pos 1 and n_kw 2
// that is five objects, the first key at args[1]. The cast relies on a table element being laid
// out as exactly such a pair.
void qx_arg_parse_all_kw_array(size_t n_pos, size_t n_kw, const qx_obj_t* args, size_t n_allowed,
                               const qx_arg_t* allowed, qx_arg_val_t* out_vals) {
    qx_map_t kw_args;
    qx_map_init_fixed_table(&kw_args, n_kw, reinterpret_cast<const qx_rom_map_elem_t*>(args + n_pos));
    qx_arg_parse_all(n_pos, args, &kw_args, n_allowed, allowed, out_vals);
}

// Like the validators below, hands the checked value back so that the check can sit inside an
// expression or assignment.
qx_int_t qx_arg_validate_int(qx_int_t i, qx_int_t required_i, qstr arg_name) {
    if (i != required_i) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q must be %d"), arg_name, static_cast<int>(required_i));
    }
    return i;
}

qx_int_t qx_arg_validate_int_min(qx_int_t i, qx_int_t min, qstr arg_name) {
    if (i < min) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q must be >= %d"), arg_name, static_cast<int>(min));
    }
    return i;
}

qx_int_t qx_arg_validate_int_max(qx_int_t i, qx_int_t max, qstr arg_name) {
    if (i > max) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q must be <= %d"), arg_name, static_cast<int>(max));
    }
    return i;
}

// Both ends are inclusive: with 0 and 255, the value 255 passes and 256 raises.
qx_int_t qx_arg_validate_int_range(qx_int_t i, qx_int_t min, qx_int_t max, qstr arg_name) {
    if (i < min || i > max) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q must be %d-%d"), arg_name, static_cast<int>(min),
                                 static_cast<int>(max));
    }
    return i;
}

qx_float_t qx_arg_validate_float_range(qx_float_t f, qx_int_t min, qx_int_t max, qstr arg_name) {
    if (f < static_cast<qx_float_t>(min) || f > static_cast<qx_float_t>(max)) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q must be %d-%d"), arg_name, static_cast<int>(min),
                                 static_cast<int>(max));
    }
    return f;
}

// QX_OBJ_NULL stands for an omitted argument and selects the default, which then goes through the
// same sign check. None is a different object and goes to the float conversion.
qx_float_t qx_arg_validate_obj_float_non_negative(qx_obj_t float_in, qx_float_t default_for_null, qstr arg_name) {
    qx_float_t f = float_in == QX_OBJ_NULL ? default_for_null : qx_obj_get_float(float_in);
    if (f < 0) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q must be >= %d"), arg_name, 0);
    }
    return f;
}

// Uses the conversion that reports failure instead of the raising one, so the error can name the
// argument.
qx_float_t qx_arg_validate_type_float(qx_obj_t obj, qstr arg_name) {
    qx_float_t f;
    if (!qx_obj_get_float_maybe(obj, &f)) {
        raise_type_mismatch(arg_name, QX_QSTR_float, obj);
    }
    return f;
}

qx_int_t qx_arg_validate_type_int(qx_obj_t obj, qstr arg_name) {
    qx_int_t i;
    if (!qx_obj_get_int_maybe(obj, &i)) {
        raise_type_mismatch(arg_name, QX_QSTR_int, obj);
    }
    return i;
}

qx_obj_t qx_arg_validate_type_string(qx_obj_t obj, qstr arg_name) {
    if (!is_str(obj)) {
        raise_type_mismatch(arg_name, QX_QSTR_str, obj);
    }
    return obj;
}

qx_obj_t qx_arg_validate_type(qx_obj_t obj, const qx_obj_type_t* type, qstr arg_name) {
    if (!qx_obj_is_type(obj, type)) {
        raise_type_mismatch(arg_name, type->name, obj);
    }
    return obj;
}

// None is returned unchanged, so the caller must test for it before using the result as an
// instance of the type.
qx_obj_t qx_arg_validate_type_or_none(qx_obj_t obj, const qx_obj_type_t* type, qstr arg_name) {
    if (obj != qx_const_none && !qx_obj_is_type(obj, type)) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("%q must be of type %q or %q, not %q"), arg_name,
                                static_cast<qstr>(type->name), static_cast<qstr>(QX_QSTR_None),
                                static_cast<qstr>(qx_obj_get_type(obj)->name));
    }
    return obj;
}

// Meant for an element of a container: arg_name names the container, giving a message of the form
// "object in <name> must be of type ...".
qx_obj_t qx_arg_validate_type_in(qx_obj_t obj, const qx_obj_type_t* type, qstr arg_name) {
    if (!qx_obj_is_type(obj, type)) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("%q in %q must be of type %q, not %q"),
                                static_cast<qstr>(QX_QSTR_object), arg_name, static_cast<qstr>(type->name),
                                static_cast<qstr>(qx_obj_get_type(obj)->name));
    }
    return obj;
}

size_t qx_arg_validate_length(size_t len, size_t required_len, qstr arg_name) {
    if (len != required_len) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q length must be %d"), arg_name, static_cast<int>(required_len));
    }
    return len;
}

size_t qx_arg_validate_length_min(size_t len, size_t min, qstr arg_name) {
    if (len < min) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q length must be >= %d"), arg_name, static_cast<int>(min));
    }
    return len;
}

size_t qx_arg_validate_length_max(size_t len, size_t max, qstr arg_name) {
    if (len > max) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q length must be <= %d"), arg_name, static_cast<int>(max));
    }
    return len;
}

size_t qx_arg_validate_length_range(size_t len, size_t min, size_t max, qstr arg_name) {
    if (len < min || len > max) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q length must be %d-%d"), arg_name, static_cast<int>(min),
                                 static_cast<int>(max));
    }
    return len;
}

// Raises IndexError where the other range checks raise ValueError. The maximum is inclusive, so a
// sequence of 4 items needs max 3. Negative indexes are not wrapped; the caller does that first if
// it wants them.
qx_int_t qx_arg_validate_index_range(qx_int_t i, qx_int_t min, qx_int_t max, qstr arg_name) {
    if (i < min || i > max) {
        qx_raise_IndexError_varg(QX_ERROR_TEXT("%q out of range"), arg_name);
    }
    return i;
}

void qx_arg_error_invalid(qstr arg_name) {
    qx_raise_ValueError_varg(QX_ERROR_TEXT("Invalid %q"), arg_name);
}

void qx_arg_error_unimpl_kw() {
    qx_raise_NotImplementedError(QX_ERROR_TEXT("keyword argument(s) not implemented - use normal args instead"));
}

// Raises unconditionally; the caller tests whether its object has been deinitialised.
void raise_deinited_error() {
    qx_raise_ValueError(QX_ERROR_TEXT("Object has been deinitialized and can no longer be used. Create a new object."));
}
