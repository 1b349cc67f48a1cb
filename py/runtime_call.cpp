/*
 * Calls. Plain calls go straight to the callee's call slot. Calls with * or
 * ** arguments build their final argument array on the Python stack: it is
 * sized from the lengths that can be known up front and, while iterables are
 * expanded, it is always the topmost Python-stack block, so it grows by being
 * freed and taken again at twice the size with its contents still in place.
 * A raise releases it with the rest of the Python stack.
 */
#include "py/runtime_call.h"

#include <cstring>

#include "py/callsdeps.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/pystack.h"
#include "py/runtime_attr.h"
#include "py/runtime_iter.h"
#include "supervisor/shared/translate/translate.h"

// The fixed-shape helpers all end in one dispatch: the callee's type supplies the call slot, and a
// type without one raises TypeError here. Calls with star arguments go through
// qx_call_method_n_kw_var, which first flattens everything into an arg_array_t, positional values
// before keyword pairs, and then joins the same dispatch. The args_ functions append to that
// array, and only args_reserve replaces its block. Code that runs while an iterable or mapping is
// expanded must therefore have given back its own Python-stack blocks before the next append.
void qx_raise_not_callable(const qx_obj_type_t* type) {
    qx_raise_TypeError_varg(QX_ERROR_TEXT("'%q' object isn't callable"), type->name);
}

qx_obj_t qx_call_function_n_kw(qx_obj_t fun, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    return qx_call_function_n_kw_inline(fun, n_args, n_kw, args);
}

qx_obj_t qx_call_function_0(qx_obj_t fun) {
    return qx_call_function_n_kw(fun, 0, 0, nullptr);
}

qx_obj_t qx_call_function_1(qx_obj_t fun, qx_obj_t arg) {
    return qx_call_function_n_kw(fun, 1, 0, &arg);
}

qx_obj_t qx_call_function_2(qx_obj_t fun, qx_obj_t arg1, qx_obj_t arg2) {
    qx_obj_t args[2] = {arg1, arg2};
    return qx_call_function_n_kw(fun, 2, 0, args);
}

qx_obj_t qx_call_method_n_kw(size_t n_args, size_t n_kw, const qx_obj_t* args) {
    return qx_call_method_n_kw_inline(n_args, n_kw, args);
}

qx_obj_t qx_call_function_1_protected(qx_obj_t fun, qx_obj_t arg) {
    nlr_buf_t nlr;
    // The handler record lives in this frame, so the normal path has to pop it before returning.
    // After a raise it is already unlinked, and an exception raised by the printing itself goes to
    // the next outer handler.
    if (nlr_push(&nlr) == 0) {
        qx_obj_t result = qx_call_function_1(fun, arg);
        nlr_pop();
        return result;
    }
    qx_obj_print_exception(&qx_plat_print, nlr.ret_val);
    return QX_OBJ_NULL;
}

// The argument array being built on top of the Python stack.
namespace {
// Both alloc and len count words, not bytes, and len never exceeds alloc. A keyword takes two
// words.
struct arg_array_t {
    qx_obj_t* items;
    size_t alloc;
    size_t len;
};
}  // namespace

static void args_reserve(arg_array_t* a, size_t more) {
    if (a->len + more <= a->alloc) {
        return;
    }
    size_t alloc = a->alloc;
    // Doubling needs a capacity above zero to get anywhere. With alloc 4, len 4 and more 5, it
    // goes to 8 and then 16.
    while (alloc < a->len + more) {
        alloc *= 2;
    }
    // Free comes before alloc so that the larger block starts at the same address and nothing
    // needs copying. A block left above the array would break this and lose the arguments gathered
    // so far.
    qx_pystack_free(a->items);
    a->items = static_cast<qx_obj_t*>(qx_pystack_alloc(alloc * sizeof(qx_obj_t)));
    a->alloc = alloc;
}

static void args_push(arg_array_t* a, qx_obj_t o) {
    args_reserve(a, 1);
    a->items[a->len++] = o;
}

static void args_push_kw(arg_array_t* a, qx_obj_t key, qx_obj_t value) {
    // Names from a ** mapping may be ordinary string objects, but the callee expects interned
    // words. Repeated names are not looked for here: both pairs are passed on.
    if (!qx_obj_is_qstr(key)) {
        key = QX_OBJ_NEW_QSTR(qx_obj_str_get_qstr(key));
    }
    args_reserve(a, 2);
    a->items[a->len++] = key;
    a->items[a->len++] = value;
}

// The length an unpacked value adds, when it can be known without iterating.
static size_t known_len(qx_obj_t o) {
    qx_obj_t len = qx_obj_len_maybe(o);
    return len != QX_OBJ_NULL && qx_obj_is_small_int(len) ? static_cast<size_t>(QX_OBJ_SMALL_INT_VALUE(len)) : 0;
}

static void args_push_iterable(arg_array_t* a, qx_obj_t seq) {
    // Only the exact types are copied in bulk. A subclass may define its own __iter__, so it takes
    // the iterator path below.
    if (qx_obj_is_type(seq, &qx_type_tuple) || qx_obj_is_type(seq, &qx_type_list)) {
        size_t len;
        qx_obj_t* items;
        qx_obj_get_array(seq, &len, &items);
        if (len > 0) {
            args_reserve(a, len);
            memcpy(a->items + a->len, items, len * sizeof(qx_obj_t));
            a->len += len;
        }
        return;
    }
    qx_obj_iter_buf_t iter_buf;
    qx_obj_t iter = qx_getiter(seq, &iter_buf);
    for (qx_obj_t item; (item = qx_iternext(iter)) != QX_OBJ_NULL;) {
        args_push(a, item);
    }
}

static void args_push_mapping(arg_array_t* a, qx_obj_t mapping) {
    if (qx_obj_is_dict_or_ordereddict(mapping)) {
        auto* dict = static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(mapping));
        size_t cursor = 0;
        for (qx_map_elem_t* e; (e = dict_iter_next(dict, &cursor)) != nullptr;) {
            args_push_kw(a, e->key, e->value);
        }
        return;
    }
    // A method pair with no arguments needs two words; getitem has a third for the key, which is
    // refilled on each round.
    qx_obj_t keys[2];
    qx_load_method(mapping, QX_QSTR_keys, keys);
    qx_obj_t iter = qx_getiter(qx_call_method_n_kw(0, 0, keys), nullptr);
    qx_obj_t getitem[3];
    qx_load_method(mapping, QX_QSTR___getitem__, getitem);
    for (qx_obj_t key; (key = qx_iternext(iter)) != QX_OBJ_NULL;) {
        getitem[2] = key;
        args_push_kw(a, key, qx_call_method_n_kw(1, 0, getitem));
    }
}

qx_obj_t qx_call_method_n_kw_var(bool have_self, size_t n_args_n_kw, const qx_obj_t* args) {
    size_t n_args = n_args_n_kw & 0xff;
    size_t n_kw = (n_args_n_kw >> 8) & 0xff;
    qx_obj_t fun = *args++;
    qx_obj_t self = have_self ? *args++ : QX_OBJ_NULL;
    const qx_obj_t* kw = args + n_args;
    // The star mask follows the last keyword pair. For f(1, *b, k=2), n_args_n_kw is 0x102, kw[0]
    // and kw[1] hold k and 2, and kw[2] holds the mask 2, for positional value 1.
    qx_uint_t star_bits = static_cast<qx_uint_t>(QX_OBJ_SMALL_INT_VALUE(kw[2 * n_kw]));

    size_t estimate = (self != QX_OBJ_NULL) + n_args + 2 * n_kw;
    for (size_t i = 0; i < n_args; ++i) {
        if ((star_bits >> i) & 1) {
            estimate += known_len(args[i]);
        }
    }
    for (size_t i = 0; i < n_kw; ++i) {
        if (kw[2 * i] == QX_OBJ_NULL) {
            estimate += 2 * known_len(kw[2 * i + 1]);
        }
    }
    // The estimate may be wrong either way, since the array can grow. With b a tuple of three, the
    // call above gives 2 + 2 + 3 = 7 for 6 words used, because the starred value itself is counted
    // too. The minimum of four spares f(*gen) an early regrow.
    estimate = QX_MAX(estimate, size_t{4});
    arg_array_t a = {static_cast<qx_obj_t*>(qx_pystack_alloc(estimate * sizeof(qx_obj_t))), estimate, 0};
    if (self != QX_OBJ_NULL) {
        a.items[a.len++] = self;
    }
    for (size_t i = 0; i < n_args; ++i) {
        if ((star_bits >> i) & 1) {
            args_push_iterable(&a, args[i]);
        } else {
            args_push(&a, args[i]);
        }
    }
    // This has to be read between the two loops: everything after it is name/value pairs, hence
    // the halving in the call below.
    size_t n_pos = a.len;
    for (size_t i = 0; i < n_kw; ++i) {
        if (kw[2 * i] == QX_OBJ_NULL) {
            args_push_mapping(&a, kw[2 * i + 1]);
        } else {
            args_push_kw(&a, kw[2 * i], kw[2 * i + 1]);
        }
    }
    qx_obj_t result = qx_call_function_n_kw(fun, n_pos, (a.len - n_pos) / 2, a.items);
    qx_pystack_free(a.items);
    return result;
}
