// Stand-ins for the layers that attribute access, calls, classes, modules and
// streams reach but that are not in this tree yet: the generic object
// operations (printing, truth, equality, lengths, int conversion), the int,
// bool, None, float and complex types with a 64-bit big int, number parsing,
// the console printers, the errno texts, and a builtins module with the few
// names the test programs use. They follow the runtime's rules closely enough
// for these tests; messages they raise themselves are plain texts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calls_fixture.h"
#include "py/lexer.h"
#include "py/objcell.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objrange.h"
#include "py/sequence.h"
#include "py/state.h"
#include "supervisor/shared/translate/translate.h"

[[noreturn]] static void raise_text(const qx_obj_type_t* type, const char* fmt, ...) {
    char text[200];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    qx_obj_t msg = qx_obj_new_str(text, strlen(text));
    nlr_raise(qx_obj_new_exception_args(type, 1, &msg));
}

std::string exception_text(qx_obj_t exc) {
    return str_of(exc, PRINT_STR);
}

// Big ints: a machine value in an object, enough for ints beyond 31 bits.
struct stub_int_t {
    qx_obj_base_t base;
    long long value;
};
static void bigint_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    char buf[24];
    snprintf(buf, sizeof buf, "%lld", static_cast<stub_int_t*>(o)->value);
    qx_print_str(print, buf);
}
static void int_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t kind) {
    if (qx_obj_is_small_int(o)) {
        qx_printf(print, "%d", QX_OBJ_SMALL_INT_VALUE(o));
    } else {
        bigint_print(print, o, kind);
    }
}
QX_DEFINE_CONST_OBJ_TYPE(qx_type_int, QX_QSTR_int, QX_TYPE_FLAG_PRINT_JSON, QX_SLOT(print, int_print));
qx_obj_t qx_obj_new_int_from_ll(long long v) {
    stub_int_t* o = qx_obj_malloc<stub_int_t>(&qx_type_int);
    o->value = v;
    return o;
}
qx_obj_t qx_obj_new_int(qx_int_t v) {
    return QX_SMALL_INT_FITS(v) ? QX_OBJ_NEW_SMALL_INT(v) : qx_obj_new_int_from_ll(v);
}
static bool int_value(qx_const_obj_t o, long long* v) {
    if (qx_obj_is_small_int(o)) {
        *v = QX_OBJ_SMALL_INT_VALUE(o);
    } else if (o == qx_const_false || o == qx_const_true) {
        *v = o == qx_const_true;
    } else if (qx_obj_is_type(o, &qx_type_int)) {
        *v = static_cast<const stub_int_t*>(o)->value;
    } else {
        return false;
    }
    return true;
}


static void bool_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    qx_print_str(print, o == qx_const_true ? "True" : "False");
}
static void none_print(const qx_print_t* print, qx_obj_t, qx_print_kind_t) {
    qx_print_str(print, "None");
}
QX_DEFINE_CONST_OBJ_TYPE(qx_type_bool, QX_QSTR_bool, QX_TYPE_FLAG_PRINT_JSON, QX_SLOT(print, bool_print));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_NoneType, QX_QSTR_NoneType, QX_TYPE_FLAG_PRINT_JSON, QX_SLOT(print, none_print));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_float, QX_QSTR_float, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_complex, QX_QSTR_float, 0);
static void singleton_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    qx_printf(print, "%q", static_cast<qx_obj_singleton_t*>(o)->name);
}
QX_DEFINE_CONST_OBJ_TYPE(qx_type_singleton, QX_QSTR_object, 0, QX_SLOT(print, singleton_print));
constinit const qx_obj_singleton_t qx_const_notimplemented_obj = {{&qx_type_singleton}, QX_QSTR_object};
constinit const qx_obj_singleton_t qx_const_ellipsis_obj = {{&qx_type_singleton}, QX_QSTR_object};

static const qx_type_slot_t& iter_slot(const qx_obj_type_t* t) {
    return qx_obj_type_slots(t)[t->slot_index[QX_SLOT_iter] - 1];
}

// Generic object operations.

void qx_obj_print_helper(const qx_print_t* print, qx_obj_t o, qx_print_kind_t kind) {
    if (o == QX_OBJ_NULL) {
        qx_print_str(print, "(nil)");
    } else {
        const qx_obj_type_t* t = qx_obj_get_type(o);
        if (QX_OBJ_TYPE_HAS_SLOT(t, print)) {
            QX_OBJ_TYPE_GET_SLOT(t, print)(print, o, kind);
        } else {
            qx_printf(print, "<%q>", t->name);
        }
    }
}

qx_obj_t qx_obj_len_maybe(qx_obj_t o) {
    const qx_obj_type_t* t = qx_obj_get_type(o);
    if (!QX_OBJ_TYPE_HAS_SLOT(t, unary_op)) {
        return QX_OBJ_NULL;
    }
    return QX_OBJ_TYPE_GET_SLOT(t, unary_op)(QX_UNARY_OP_LEN, o);
}
qx_obj_t qx_obj_len(qx_obj_t o) {
    qx_obj_t len = qx_obj_len_maybe(o);
    if (len == QX_OBJ_NULL) {
        raise_text(&qx_type_TypeError, "object of type '%s' has no len()", qx_obj_get_type_str(o));
    }
    return len;
}

bool qx_obj_is_true(qx_obj_t o) {
    if (o == qx_const_none || o == qx_const_false) {
        return false;
    }
    if (o == qx_const_true) {
        return true;
    }
    if (qx_obj_is_small_int(o)) {
        return QX_OBJ_SMALL_INT_VALUE(o) != 0;
    }
    const qx_obj_type_t* t = qx_obj_get_type(o);
    if (QX_OBJ_TYPE_HAS_SLOT(t, unary_op)) {
        qx_obj_t r = QX_OBJ_TYPE_GET_SLOT(t, unary_op)(QX_UNARY_OP_BOOL, o);
        if (r != QX_OBJ_NULL) {
            return r == qx_const_true;
        }
    }
    qx_obj_t len = qx_obj_len_maybe(o);
    return len == QX_OBJ_NULL || QX_OBJ_SMALL_INT_VALUE(len) != 0;
}

static qx_obj_t try_equal(qx_obj_t x, qx_obj_t y) {
    const qx_obj_type_t* t = qx_obj_get_type(x);
    if (!QX_OBJ_TYPE_HAS_SLOT(t, binary_op)) {
        return QX_OBJ_NULL;
    }
    if (!(t->flags & QX_TYPE_FLAG_EQ_CHECKS_OTHER_TYPE) && qx_obj_get_type(y) != t) {
        return QX_OBJ_NULL;
    }
    return QX_OBJ_TYPE_GET_SLOT(t, binary_op)(QX_BINARY_OP_EQUAL, x, y);
}

bool qx_obj_equal(qx_obj_t a, qx_obj_t b) {
    if (a == b && !(qx_obj_get_type(a)->flags & QX_TYPE_FLAG_EQ_NOT_REFLEXIVE)) {
        return true;
    }
    long long x;
    long long y;
    if (int_value(a, &x) && int_value(b, &y)) {
        return x == y;
    }
    if (qx_obj_is_qstr(a) || qx_obj_is_qstr(b) || qx_obj_is_small_int(a)) {
        qx_obj_t r = qx_obj_is_qstr(a) ? QX_OBJ_NULL : try_equal(b, a);
        return r != QX_OBJ_NULL ? qx_obj_is_true(r) : a == b;
    }
    qx_obj_t r = try_equal(a, b);
    if (r == QX_OBJ_NULL) {
        r = try_equal(b, a);
    }
    return r != QX_OBJ_NULL ? qx_obj_is_true(r) : a == b;
}
qx_obj_t qx_obj_equal_not_equal(qx_binary_op_t op, qx_obj_t a, qx_obj_t b) {
    bool eq = qx_obj_equal(a, b);
    return qx_obj_new_bool(op == QX_BINARY_OP_EQUAL ? eq : !eq);
}

bool qx_obj_get_int_maybe(qx_const_obj_t o, qx_int_t* value) {
    long long v;
    if (!int_value(o, &v)) {
        return false;
    }
    if (v < INT32_MIN || v > INT32_MAX) {
        raise_text(&qx_type_OverflowError, "overflow converting long int to machine word");
    }
    *value = static_cast<qx_int_t>(v);
    return true;
}
qx_int_t qx_obj_get_int(qx_const_obj_t o) {
    qx_int_t v;
    if (!qx_obj_get_int_maybe(o, &v)) {
        raise_text(&qx_type_TypeError, "can't convert %s to int", qx_obj_get_type_str(o));
    }
    return v;
}

void qx_obj_get_array(qx_obj_t o, size_t* len, qx_obj_t** items) {
    if (qx_obj_is_obj(o) && o != nullptr && QX_OBJ_TYPE_HAS_SLOT(qx_obj_get_type(o), iter) &&
        iter_slot(qx_obj_get_type(o)).getiter == qx_obj_tuple_getiter) {
        qx_obj_tuple_get(o, len, items);
    } else if (qx_obj_is_type(o, &qx_type_list)) {
        qx_obj_list_get(o, len, items);
    } else {
        raise_text(&qx_type_TypeError, "object '%s' isn't a tuple or list", qx_obj_get_type_str(o));
    }
}

size_t qx_get_index(const qx_obj_type_t* type, size_t len, qx_obj_t index, bool is_slice) {
    qx_int_t i;
    if (!qx_obj_get_int_maybe(index, &i)) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("%q indices must be integers, not %s"), type->name,
                                qx_obj_get_type_str(index));
    }
    long long v = i < 0 ? i + static_cast<long long>(len) : i;
    if (is_slice) {
        return static_cast<size_t>(v < 0 ? 0 : v > static_cast<long long>(len) ? len : v);
    }
    if (v < 0 || v >= static_cast<long long>(len)) {
        qx_raise_IndexError_varg(QX_ERROR_TEXT("%q out of range"), QX_QSTR_index);
    }
    return static_cast<size_t>(v);
}

qx_obj_t qx_obj_subscr(qx_obj_t base, qx_obj_t index, qx_obj_t value) {
    const qx_obj_type_t* t = qx_obj_get_type(base);
    qx_obj_t r = QX_OBJ_TYPE_HAS_SLOT(t, subscr) ? QX_OBJ_TYPE_GET_SLOT(t, subscr)(base, index, value) : QX_OBJ_NULL;
    if (r == QX_OBJ_NULL) {
        raise_text(&qx_type_TypeError, "'%s' object isn't subscriptable", qx_obj_get_type_str(base));
    }
    return r;
}

static qx_obj_t op_getitem(qx_obj_t self, qx_obj_t key) { return qx_obj_subscr(self, key, QX_OBJ_SENTINEL); }
static qx_obj_t op_setitem(qx_obj_t self, qx_obj_t key, qx_obj_t value) { return qx_obj_subscr(self, key, value); }
static qx_obj_t op_delitem(qx_obj_t self, qx_obj_t key) { return qx_obj_subscr(self, key, QX_OBJ_NULL); }
static qx_obj_t op_contains(qx_obj_t self, qx_obj_t key) {
    return qx_binary_op(QX_BINARY_OP_CONTAINS, self, key);
}
QX_DEFINE_CONST_FUN_OBJ_2(qx_op_getitem_obj, op_getitem);
QX_DEFINE_CONST_FUN_OBJ_3(qx_op_setitem_obj, op_setitem);
QX_DEFINE_CONST_FUN_OBJ_2(qx_op_delitem_obj, op_delitem);
QX_DEFINE_CONST_FUN_OBJ_2(qx_op_contains_obj, op_contains);

// Pieces the linked layers refer to that these tests never reach, or reach simply.
bool qx_obj_get_float_maybe(qx_obj_t, qx_float_t*) { return false; }
qx_float_t qx_obj_get_float(qx_obj_t) { return 0; }
qx_obj_t qx_obj_float_binary_op(qx_binary_op_t, qx_float_t, qx_obj_t) { return QX_OBJ_NULL; }
qx_obj_t qx_obj_complex_binary_op(qx_binary_op_t, qx_obj_t, qx_float_t, qx_float_t) { return QX_OBJ_NULL; }
const char* qx_common_errno_to_str(qx_obj_t, char*, size_t) { return nullptr; }
bool qx_hal_is_interrupted() { return false; }
qx_int_t qx_obj_get_int_truncated(qx_const_obj_t o) { return qx_obj_get_int(o); }
bool qx_obj_is_callable(qx_obj_t o) {
    const qx_obj_type_t* t = qx_obj_get_type(o);
    if (QX_OBJ_TYPE_GET_SLOT_OR_NULL(t, call) == qx_obj_instance_call) {
        return qx_obj_instance_is_callable(o);
    }
    return QX_OBJ_TYPE_HAS_SLOT(t, call);
}
void qx_get_buffer_raise(qx_obj_t o, qx_buffer_info_t* info, qx_uint_t flags) {
    const qx_obj_type_t* t = qx_obj_get_type(o);
    if (!QX_OBJ_TYPE_HAS_SLOT(t, buffer) || QX_OBJ_TYPE_GET_SLOT(t, buffer)(o, info, flags & 3) != 0) {
        raise_text(&qx_type_TypeError, "object with buffer protocol required");
    }
}

static qx_obj_t builtin_next(size_t, const qx_obj_t* args) {
    qx_obj_t r = qx_iternext(args[0]);
    if (r == QX_OBJ_NULL) {
        qx_raise_StopIteration(QX_OBJ_NULL);
    }
    return r;
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qx_builtin_next_obj, 1, 1, builtin_next);

std::string plat_output;
const qx_print_t qx_plat_print = {nullptr, [](void*, const char* s, size_t n) { plat_output.append(s, n); }};
const qx_print_t qx_sys_stdout_print = {nullptr, [](void*, const char* s, size_t n) { plat_output.append(s, n); }};

// What the lexer asks of number parsing: ints only.
qx_obj_t qx_parse_num_integer(const char* str, size_t len, int base, qx_lexer_t*) {
    return qx_obj_new_int_fit(strtoll(std::string(str, len).c_str(), nullptr, base));
}
qx_obj_t qx_parse_num_decimal(const char*, size_t, bool, bool, qx_lexer_t*) {
    raise_text(&qx_type_ValueError, "no floats here");
}

// builtins: the names the test programs use, a class builder and an
// importer that records its arguments; print writes to program_output.
std::string program_output;
static qx_obj_t builtin_print(size_t n_args, const qx_obj_t* args) {
    qx_print_t p{&program_output, [](void* d, const char* s, size_t n) { static_cast<std::string*>(d)->append(s, n); }};
    for (size_t i = 0; i < n_args; ++i) {
        qx_print_str(&p, i > 0 ? " " : "");
        qx_obj_print_helper(&p, args[i], PRINT_STR);
    }
    qx_print_str(&p, "\n");
    return qx_const_none;
}
static QX_DEFINE_CONST_FUN_OBJ_VAR(builtin_print_obj, 0, builtin_print);

static qx_obj_t build_class(size_t n_args, const qx_obj_t* args) {
    qx_obj_dict_t* outer = QX_STATE_THREAD(dict_locals);
    qx_obj_t dict = qx_obj_new_dict(0);
    QX_STATE_THREAD(dict_locals) = static_cast<qx_obj_dict_t*>(dict);
    qx_obj_t cell = qx_call_function_0(args[0]);
    QX_STATE_THREAD(dict_locals) = outer;
    qx_obj_t meta = n_args > 2 ? QX_OBJ_FROM_PTR(qx_obj_get_type(args[2])) : QX_OBJ_FROM_PTR(&qx_type_type);
    qx_obj_t type_args[3] = {args[1], qx_obj_new_tuple(n_args - 2, args + 2), dict};
    qx_obj_t cls = qx_call_function_n_kw(meta, 3, 0, type_args);
    if (qx_obj_is_type(cell, &qx_type_cell)) {
        qx_obj_cell_set(cell, cls);
    }
    return cls;
}
QX_DEFINE_CONST_FUN_OBJ_VAR(qx_builtin___build_class___obj, 2, build_class);

static qx_obj_t builtin_repr(qx_obj_t o) {
    std::string text = str_of(o, PRINT_REPR);
    return qx_obj_new_str(text.data(), text.size());
}
static QX_DEFINE_CONST_FUN_OBJ_1(builtin_repr_obj, builtin_repr);
static qx_obj_t builtin_len(qx_obj_t o) { return qx_obj_len(o); }
static QX_DEFINE_CONST_FUN_OBJ_1(builtin_len_obj, builtin_len);
static qx_obj_t builtin_iter(qx_obj_t o) { return qx_getiter(o, nullptr); }
static QX_DEFINE_CONST_FUN_OBJ_1(builtin_iter_obj, builtin_iter);

#define BUILTIN(name, obj) {QX_ROM_QSTR(QX_QSTR_##name), QX_ROM_PTR(obj)}
static const qx_rom_map_elem_t builtins_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_builtins)},
    BUILTIN(object, &qx_type_object),
    BUILTIN(type, &qx_type_type),
    BUILTIN(super, &qx_type_super),
    BUILTIN(property, &qx_type_property),
    BUILTIN(staticmethod, &qx_type_staticmethod),
    BUILTIN(classmethod, &qx_type_classmethod),
    BUILTIN(list, &qx_type_list),
    BUILTIN(dict, &qx_type_dict),
    BUILTIN(isinstance, &qx_builtin_isinstance_obj),
    BUILTIN(issubclass, &qx_builtin_issubclass_obj),
    BUILTIN(print, &builtin_print_obj),
    BUILTIN(len, &builtin_len_obj),
    BUILTIN(repr, &builtin_repr_obj),
    BUILTIN(iter, &builtin_iter_obj),
    BUILTIN(range, &qx_type_range),
    BUILTIN(__build_class__, &qx_builtin___build_class___obj),
    BUILTIN(Exception, &qx_type_Exception),
    BUILTIN(KeyError, &qx_type_KeyError),
    BUILTIN(TypeError, &qx_type_TypeError),
    BUILTIN(ValueError, &qx_type_ValueError),
    BUILTIN(AttributeError, &qx_type_AttributeError),
    BUILTIN(IndexError, &qx_type_IndexError),
    BUILTIN(StopIteration, &qx_type_StopIteration),
};
static QX_DEFINE_CONST_DICT(builtins_globals, builtins_table);
QX_DEFINE_CONST_MODULE(qx_module_builtins, builtins_globals);
qx_obj_t last_import;
qx_obj_t qx_builtin___import___default(size_t n_args, const qx_obj_t* args) {
    last_import = qx_obj_new_tuple(n_args, args);
    return last_import;
}


// The other built-in modules of the registry: sys answers `path` through its
// attribute function; ombrelang counts the calls of its __init__.
static const qx_rom_map_elem_t sys_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_sys)},
};
static QX_DEFINE_CONST_DICT(sys_globals, sys_table);
QX_DEFINE_CONST_MODULE(qx_module_sys, sys_globals);
qx_obj_t stub_sys_path;
void qx_module_sys_attr(qx_obj_t, qstr attr, qx_obj_t* dest) {
    static const uint16_t keys[] = {QX_QSTR_keys, 0};
    qx_module_generic_attr(attr, dest, keys, &stub_sys_path);
}

int ombrelang_inits;
static qx_obj_t ombrelang_init() {
    ++ombrelang_inits;
    return qx_const_none;
}
static QX_DEFINE_CONST_FUN_OBJ_0(ombrelang_init_obj, ombrelang_init);
static const qx_rom_map_elem_t ombrelang_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_ombrelang)},
    {QX_ROM_QSTR(QX_QSTR___init__), QX_ROM_PTR(&ombrelang_init_obj)},
};
static QX_DEFINE_CONST_DICT(ombrelang_globals, ombrelang_table);
QX_DEFINE_CONST_MODULE(qx_module_ombrelang, ombrelang_globals);

static const qx_rom_map_elem_t gc_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_gc)},
};
static QX_DEFINE_CONST_DICT(gc_globals, gc_table);
QX_DEFINE_CONST_MODULE(qx_module_gc, gc_globals);
static const qx_rom_map_elem_t errno_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_errno)},
};
static QX_DEFINE_CONST_DICT(errno_globals, errno_table);
QX_DEFINE_CONST_MODULE(qx_module_errno, errno_globals);

// The string methods, formatting and bytearray are not reached from these
// tests: stand-ins keep their layers (and the number types they print) out of
// the link, so the int stand-in stays the only one.
static const qx_rom_map_elem_t no_string_methods[1] = {{QX_ROM_NULL, QX_ROM_NULL}};
constinit const qx_obj_dict_t qx_obj_str_locals_dict = {{&qx_type_dict}, qx_const_map(no_string_methods)};
constinit const qx_obj_dict_t qx_obj_bytes_locals_dict = {{&qx_type_dict}, qx_const_map(no_string_methods)};
QX_DEFINE_CONST_OBJ_TYPE(qx_type_bytearray, QX_QSTR_bytearray, 0);
qx_obj_t qx_obj_str_modulo(qx_obj_t, qx_obj_t) {
    abort();
}
qx_obj_t qx_obj_new_bytearray(size_t, const void*) {
    abort();
}
bool qx_get_buffer(qx_obj_t o, qx_buffer_info_t* info, qx_uint_t flags) {
    const qx_obj_type_t* t = qx_obj_get_type(o);
    return QX_OBJ_TYPE_HAS_SLOT(t, buffer) && QX_OBJ_TYPE_GET_SLOT(t, buffer)(o, info, flags & 3) == 0;
}
