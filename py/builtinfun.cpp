/*
 * The small native builtins: each is a thin call into the runtime's operator,
 * attribute or iteration dispatch, so that a builtin and the operator it
 * names always agree.
 */
#include "py/builtin.h"
#include "py/builtins_deps.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/qstr.h"
#include "py/state.h"
#include "py/unicode.h"
#include "py/vstr.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// A builtin's name argument as an interned name; TypeError for a non-str.
qstr attr_name(qx_obj_t name) {
    // Attributes are looked up by interned name, while a program may pass a string built at run
    // time, so the text is interned here.
    size_t len;
    const char* data = qx_obj_str_get_data(qx_arg_validate_type_string(name, QX_QSTR_name), &len);
    return qstr_from_strn(data, len);
}

qx_obj_t builtin_abs(qx_obj_t x) {
    return qx_unary_op(QX_UNARY_OP_ABS, x);
}

// all() and any() stop at the first item whose truth equals `stop_on`.
qx_obj_t truth_scan(qx_obj_t iterable, bool stop_on) {
    // The iterator may live in this stack buffer, which is enough because it is not used after the
    // function returns.
    qx_obj_iter_buf_t buf;
    qx_obj_t it = qx_getiter(iterable, &buf);
    for (qx_obj_t item; (item = qx_iternext(it)) != QX_OBJ_NULL;) {
        if (qx_obj_is_true(item) == stop_on) {
            return qx_obj_new_bool(stop_on);
        }
    }
    // Reached when no item matched, which includes an empty iterable: all([]) is True and any([])
    // is False.
    return qx_obj_new_bool(!stop_on);
}

qx_obj_t builtin_all(qx_obj_t iterable) {
    return truth_scan(iterable, false);
}

qx_obj_t builtin_any(qx_obj_t iterable) {
    return truth_scan(iterable, true);
}

qx_obj_t builtin_bin(qx_obj_t x) {
    // The work is left to str.format, so bin(5) gives "0b101". The array size counts the closing
    // NUL, hence the minus one below.
    static const char fmt[] = "{:#b}";
    qx_obj_t dest[3];
    // The look-up fills the first two slots with the method and its self; the argument must follow
    // them in the third.
    qx_load_method(qx_obj_new_str(fmt, sizeof fmt - 1), QX_QSTR_format, dest);
    dest[2] = x;
    return qx_call_method_n_kw(1, 0, dest);
}

qx_obj_t builtin_callable(qx_obj_t x) {
    return qx_obj_new_bool(qx_obj_is_callable(x));
}

qx_obj_t builtin_chr(qx_obj_t i) {
    qx_int_t c = qx_obj_get_int(i);
    // This check also guards the buffer below: code points up to 0x10ffff take at most four bytes
    // in UTF-8, for example three for 0x20ac.
    if (c < 0 || c > 0x10ffff) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("char not in range(0x110000)"));
    }
    char buf[4];
    vstr_t text;
    vstr_init_fixed_buf(&text, sizeof buf, buf);
    vstr_add_char(&text, static_cast<uint32_t>(c));
    return QX_OBJ_NEW_QSTR(qstr_from_strn(text.buf, text.len));
}

qx_obj_t builtin_delattr(qx_obj_t obj, qx_obj_t name) {
    // Storing a null value is how the runtime is asked to delete an attribute.
    qx_store_attr(obj, attr_name(name), QX_OBJ_NULL);
    return qx_const_none;
}

qx_obj_t dict_keys(const qx_obj_dict_t* dict) {
    qx_obj_t list = qx_obj_new_list(0, nullptr);
    const qx_map_t& map = dict->map;
    // The table is walked by capacity, not by number of entries, so slots never used (null) and
    // slots of removed keys (sentinel) have to be skipped.
    for (size_t i = 0; i < map.alloc; ++i) {
        qx_obj_t key = map.table[i].key;
        if (key != QX_OBJ_NULL && key != QX_OBJ_SENTINEL) {
            qx_obj_list_append(list, key);
        }
    }
    return list;
}

size_t qstr_count() {
    // Interned names live in chained pools. The last pool knows how many names come before it, so
    // its own length added to that gives the total without walking the chain.
    const qstr_pool_t* pool = QX_STATE_VM(last_pool);
    return pool->total_prev_len + pool->len;
}

qx_obj_t builtin_dir(size_t n_args, const qx_obj_t* args) {
    if (n_args == 0) {
        return dict_keys(QX_STATE_THREAD(dict_locals));
    }
    // A property or __getattr__ may raise anything: each look-up swallows it and the name is not listed.
    qx_obj_t obj = args[0];
    qx_obj_t dest[2];
    qx_load_method_protected(obj, QX_QSTR___dir__, dest, true);
    // Both slots are filled only when __dir__ was found as a method with its self, ready to be
    // called; its result is returned as it is.
    if (dest[0] != QX_OBJ_NULL && dest[1] != QX_OBJ_NULL) {
        return qx_call_method_n_kw(0, 0, dest);
    }
    qx_obj_t list = qx_obj_new_list(0, nullptr);
    // Without __dir__, each interned name is tried on the object, so the time grows with the
    // number of names in the system. Name 0 is the null name and is left out. The count is taken
    // once, so names interned during the scan do not prolong it.
    for (size_t q = 1, n = qstr_count(); q < n; ++q) {
        qx_load_method_protected(obj, q, dest, true);
        if (dest[0] != QX_OBJ_NULL) {
            qx_obj_list_append(list, QX_OBJ_NEW_QSTR(q));
        }
    }
    return list;
}

qx_obj_t builtin_divmod(qx_obj_t a, qx_obj_t b) {
    return qx_binary_op(QX_BINARY_OP_DIVMOD, a, b);
}

qx_obj_t builtin_getattr(size_t n_args, const qx_obj_t* args) {
    qstr name = attr_name(args[1]);
    if (n_args == 2) {
        return qx_load_attr(args[0], name);
    }
    qx_obj_t dest[2];
    // The false keeps this look-up from swallowing every exception, as dir() and hasattr() do with
    // true, so the default does not hide an unrelated error.
    qx_load_method_protected(args[0], name, dest, false);
    if (dest[0] == QX_OBJ_NULL) {
        return args[2];
    }
    // An empty second slot means a plain value, which can be returned directly. Otherwise the
    // first slot holds a function still separate from its self.
    if (dest[1] == QX_OBJ_NULL) {
        return dest[0];
    }
    // A method found this way is returned bound, as a plain attribute load does.
    return qx_load_attr(args[0], name);
}

qx_obj_t builtin_setattr(qx_obj_t obj, qx_obj_t name, qx_obj_t value) {
    qx_store_attr(obj, attr_name(name), value);
    return qx_const_none;
}

qx_obj_t builtin_globals() {
    // This is the live dict, not a copy, so writes through it change the namespace itself;
    // locals() works the same way.
    return QX_OBJ_FROM_PTR(QX_STATE_THREAD(dict_globals));
}

qx_obj_t builtin_locals() {
    return QX_OBJ_FROM_PTR(QX_STATE_THREAD(dict_locals));
}

// As dir(), a property or __getattr__ that fails answers "no" rather than raising.
qx_obj_t builtin_hasattr(qx_obj_t obj, qx_obj_t name) {
    qx_obj_t dest[2];
    qx_load_method_protected(obj, attr_name(name), dest, true);
    return qx_obj_new_bool(dest[0] != QX_OBJ_NULL);
}

qx_obj_t builtin_hash(qx_obj_t x) {
    return qx_unary_op(QX_UNARY_OP_HASH, x);
}

qx_obj_t percent_format(const char* fmt, qx_obj_t x) {
    // The length 3 is fixed, so each format passed in must have exactly three characters, as "%#x"
    // and "%#o" do. For example, hex(255) gives "0xff".
    return qx_binary_op(QX_BINARY_OP_MODULO, qx_obj_new_str(fmt, 3), x);
}

qx_obj_t builtin_hex(qx_obj_t x) {
    return percent_format("%#x", x);
}

qx_obj_t builtin_oct(qx_obj_t x) {
    return percent_format("%#o", x);
}

qx_obj_t builtin_iter(qx_obj_t x) {
    // No stack buffer is offered here, unlike in sum() or all(), because the iterator is handed to
    // the program and outlives this call.
    return qx_getiter(x, nullptr);
}

qx_obj_t builtin_next(size_t n_args, const qx_obj_t* args) {
    (void)n_args;
    // An iterator may end by returning null instead of raising, with its stop value left in the
    // thread state. That form is turned into a real StopIteration below.
    qx_obj_t item = qx_iternext_allow_raise(args[0]);
    if (item == QX_OBJ_NULL) {
        // An iterator that ended with None (a generator's plain return, a bare
        // StopIteration) stops with no argument.
        qx_obj_t arg = QX_STATE_THREAD(stop_iteration_arg);
        qx_raise_StopIteration(arg == qx_const_none ? QX_OBJ_NULL : arg);
    }
    return item;
}

[[noreturn]] void ord_length_error(size_t len) {
    // The cast is needed because %d reads an int from the variable arguments, and size_t may be
    // wider.
    qx_raise_TypeError_varg(QX_ERROR_TEXT("ord() expected a character, but string of length %d found"),
                            static_cast<int>(len));
}

qx_obj_t builtin_ord(qx_obj_t c) {
    if (qx_obj_is_str(c)) {
        size_t len;
        auto* data = reinterpret_cast<const uint8_t*>(qx_obj_str_get_data(c, &len));
        // Characters are counted, not bytes: "é" takes two bytes but is one character, so it is
        // accepted and gives 233. An empty string counts 0 and raises.
        size_t chars = utf8_charlen(data, len);
        if (chars != 1) {
            ord_length_error(chars);
        }
        return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(utf8_get_char(data)));
    }
    // Anything that is not a str must offer a readable buffer of exactly one byte, and the result
    // is that byte, 0 to 255.
    qx_buffer_info_t info;
    qx_get_buffer_raise(c, &info, QX_BUFFER_READ);
    if (info.len != 1) {
        ord_length_error(info.len);
    }
    return QX_OBJ_NEW_SMALL_INT(*static_cast<const uint8_t*>(info.buf));
}

qx_obj_t builtin_pow(size_t n_args, const qx_obj_t* args) {
    // Three arguments are let through by the registration below so that the call ends in this
    // explicit error and not in an argument count error.
    if (n_args == 3) {
        qx_raise_msg(&qx_type_NotImplementedError, QX_ERROR_TEXT("3-arg pow() not supported"));
    }
    return qx_binary_op(QX_BINARY_OP_POWER, args[0], args[1]);
}

qx_obj_t builtin_repr(qx_obj_t x) {
    vstr_t vstr;
    qx_print_t print;
    // The 16 is only the starting capacity; the printer appends to the string, which grows as the
    // text needs.
    vstr_init_print(&vstr, 16, &print);
    qx_obj_print_helper(&print, x, PRINT_REPR);
    return qx_obj_new_str(vstr.buf, vstr.len);
}

qx_obj_t builtin_sum(size_t n_args, const qx_obj_t* args) {
    // The start value is returned unchanged for an empty iterable, so sum([]) is 0 and sum([], x)
    // is x.
    qx_obj_t total = n_args == 2 ? args[1] : QX_OBJ_NEW_SMALL_INT(0);
    qx_obj_iter_buf_t buf;
    qx_obj_t it = qx_getiter(args[0], &buf);
    for (qx_obj_t item; (item = qx_iternext(it)) != QX_OBJ_NULL;) {
        total = qx_binary_op(QX_BINARY_OP_ADD, total, item);
    }
    return total;
}

}  // namespace

QX_DEFINE_CONST_FUN_OBJ_1(qx_builtin_abs_obj, builtin_abs);
QX_DEFINE_CONST_FUN_OBJ_1(qx_builtin_all_obj, builtin_all);
QX_DEFINE_CONST_FUN_OBJ_1(qx_builtin_any_obj, builtin_any);
QX_DEFINE_CONST_FUN_OBJ_1(qx_builtin_bin_obj, builtin_bin);
QX_DEFINE_CONST_FUN_OBJ_1(qx_builtin_callable_obj, builtin_callable);
QX_DEFINE_CONST_FUN_OBJ_1(qx_builtin_chr_obj, builtin_chr);
QX_DEFINE_CONST_FUN_OBJ_2(qx_builtin_delattr_obj, builtin_delattr);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qx_builtin_dir_obj, 0, 1, builtin_dir);
QX_DEFINE_CONST_FUN_OBJ_2(qx_builtin_divmod_obj, builtin_divmod);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qx_builtin_getattr_obj, 2, 3, builtin_getattr);
QX_DEFINE_CONST_FUN_OBJ_3(qx_builtin_setattr_obj, builtin_setattr);
QX_DEFINE_CONST_FUN_OBJ_0(qx_builtin_globals_obj, builtin_globals);
QX_DEFINE_CONST_FUN_OBJ_0(qx_builtin_locals_obj, builtin_locals);
QX_DEFINE_CONST_FUN_OBJ_2(qx_builtin_hasattr_obj, builtin_hasattr);
QX_DEFINE_CONST_FUN_OBJ_1(qx_builtin_hash_obj, builtin_hash);
QX_DEFINE_CONST_FUN_OBJ_1(qx_builtin_hex_obj, builtin_hex);
QX_DEFINE_CONST_FUN_OBJ_1(qx_builtin_oct_obj, builtin_oct);
// The runtime function already takes one object and returns one, so it is registered without a
// wrapper, as is the one for len() below.
QX_DEFINE_CONST_FUN_OBJ_1(qx_builtin_id_obj, qx_obj_id);
QX_DEFINE_CONST_FUN_OBJ_1(qx_builtin_iter_obj, builtin_iter);
QX_DEFINE_CONST_FUN_OBJ_1(qx_builtin_len_obj, qx_obj_len);
// A var function with one argument, as the attribute layer binds it for __next__.
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qx_builtin_next_obj, 1, 1, builtin_next);
QX_DEFINE_CONST_FUN_OBJ_1(qx_builtin_ord_obj, builtin_ord);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qx_builtin_pow_obj, 2, 3, builtin_pow);
QX_DEFINE_CONST_FUN_OBJ_1(qx_builtin_repr_obj, builtin_repr);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qx_builtin_sum_obj, 1, 2, builtin_sum);
