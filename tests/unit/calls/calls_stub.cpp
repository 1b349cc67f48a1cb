// Stand-ins for the layers that attribute access, calls, classes and streams
// call but that are not in this tree yet: the operator dispatch, the generic
// object operations, exceptions, str and bytes, tuples, big ints, bound
// methods and the built-in function types. They follow the runtime's rules
// closely enough for these tests; messages they raise themselves are plain.
#include <pthread.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "py/gc.h"
#include "py/misc.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objpolyiter.h"
#include "py/print.h"
#include "py/pystack.h"
#include "py/sequence.h"
#include "py/state.h"
#include "supervisor/port.h"
#include "supervisor/shared/translate/translate.h"
#include "calls_fixture.h"
#include "py/callsdeps.h"
#include "py/lexer.h"
#include "py/objcell.h"
#include "py/objmodule.h"
#include "py/objrange.h"
#include "py/objtype.h"
#include "supervisor/shared/background_callback.h"
#include "py/runtime_attr.h"
#include "py/runtime_call.h"
#include "py/runtime_iter.h"

// Tuples: the layout of the tuple type.
struct qx_obj_tuple_t {
    qx_obj_base_t base;
    size_t len;
    qx_obj_t items[];
};
qx_obj_t qx_obj_tuple_getiter(qx_obj_t o_in, qx_obj_iter_buf_t* iter_buf);

// The board around the heap.
void* port_malloc(size_t size, bool) { return aligned_alloc(16, (size + 15) & ~size_t{15}); }
void port_free(void* p) { free(p); }
size_t port_heap_get_largest_free_size() { return 0; }
size_t gc_get_max_new_split() { return 0; }
void gc_collect() {}
void reset_cpu() { abort(); }
void port_idle_until_interrupt() { abort(); }
uint32_t port_get_saved_word() { return 0; }
void port_set_saved_word(uint32_t) {}
void printk(const char*, ...) {}

// Exceptions: a type and the formatted message.
struct stub_exc_t {
    qx_obj_base_t base;
    char text[200];
    qx_obj_t value;
};

static void exc_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    qx_print_str(print, static_cast<stub_exc_t*>(o)->text);
}
static qx_obj_t exc_make_new(const qx_obj_type_t* type, size_t n_args, size_t, const qx_obj_t* args);
#define STUB_EXC(name)                                                                                \
    QX_DEFINE_CONST_OBJ_TYPE(qx_type_##name, QX_QSTR_##name, 0, QX_SLOT(make_new, exc_make_new), \
                             QX_SLOT(print, exc_print))
STUB_EXC(TypeError);
STUB_EXC(ValueError);
STUB_EXC(IndexError);
STUB_EXC(KeyError);
STUB_EXC(NotImplementedError);
STUB_EXC(OverflowError);
STUB_EXC(MemoryError);
STUB_EXC(RuntimeError);
STUB_EXC(StopIteration);
STUB_EXC(AttributeError);
STUB_EXC(BaseException);
STUB_EXC(Exception);
STUB_EXC(GeneratorExit);
STUB_EXC(NameError);
STUB_EXC(ImportError);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_UnicodeError, QX_QSTR_ValueError, 0, QX_SLOT(make_new, exc_make_new),
                         QX_SLOT(print, exc_print));
STUB_EXC(OSError);
STUB_EXC(SyntaxError);
STUB_EXC(IndentationError);

static stub_exc_t exc_ring[8];
static size_t exc_next;

static void append_text(void* data, const char* s, size_t n) {
    auto* e = static_cast<stub_exc_t*>(data);
    size_t have = strlen(e->text);
    size_t room = sizeof e->text - 1 - have;
    size_t k = n < room ? n : room;
    memcpy(e->text + have, s, k);
    e->text[have + k] = 0;
}

static stub_exc_t* new_exc(const qx_obj_type_t* type) {
    stub_exc_t* e = &exc_ring[exc_next++ % 8];
    e->base.type = type;
    e->text[0] = 0;
    e->value = QX_OBJ_NULL;
    return e;
}

[[noreturn]] static void raise_vtext(const qx_obj_type_t* type, const char* fmt, va_list ap) {
    stub_exc_t* e = new_exc(type);
    qx_print_t p{e, append_text};
    qx_vprintf(&p, fmt, ap);
    nlr_jump(e);
}

[[noreturn]] static void raise_text(const qx_obj_type_t* type, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    raise_vtext(type, fmt, ap);
}

void qx_raise_msg_vlist(const qx_obj_type_t* type, qx_rom_error_text_t fmt, va_list ap) {
    stub_exc_t* e = new_exc(type);
    qx_print_t p{e, append_text};
    if (fmt != nullptr) {
        qx_vcprintf(&p, fmt, ap);
    }
    nlr_jump(e);
}
void qx_raise_msg_varg(const qx_obj_type_t* type, qx_rom_error_text_t fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    qx_raise_msg_vlist(type, fmt, ap);
}
void qx_raise_msg(const qx_obj_type_t* type, qx_rom_error_text_t msg) { qx_raise_msg_varg(type, msg); }
#define STUB_VARG(name, type)                   \
    void name(qx_rom_error_text_t fmt, ...) {   \
        va_list ap;                             \
        va_start(ap, fmt);                      \
        qx_raise_msg_vlist(&type, fmt, ap);     \
    }
STUB_VARG(qx_raise_TypeError_varg, qx_type_TypeError)
STUB_VARG(qx_raise_ValueError_varg, qx_type_ValueError)
STUB_VARG(qx_raise_IndexError_varg, qx_type_IndexError)
void qx_raise_TypeError(qx_rom_error_text_t msg) { qx_raise_msg(&qx_type_TypeError, msg); }
void qx_raise_ValueError(qx_rom_error_text_t msg) { qx_raise_msg(&qx_type_ValueError, msg); }
void qx_raise_RuntimeError(qx_rom_error_text_t msg) { qx_raise_msg(&qx_type_RuntimeError, msg); }
void qx_raise_NotImplementedError(qx_rom_error_text_t msg) { qx_raise_msg(&qx_type_NotImplementedError, msg); }
void qx_raise_recursion_depth() { raise_text(&qx_type_RuntimeError, "maximum recursion depth exceeded"); }
void qx_raise_type_arg(const qx_obj_type_t* type, qx_obj_t arg) {
    stub_exc_t* e = new_exc(type);
    qx_print_t p{e, append_text};
    qx_obj_print_helper(&p, arg, PRINT_REPR);
    nlr_jump(e);
}
bool qx_obj_exception_match(qx_obj_t exc, const qx_obj_type_t* type) { return qx_obj_get_type(exc) == type; }

std::string exception_text(qx_obj_t exc) { return static_cast<stub_exc_t*>(exc)->text; }

// Big ints: a machine value in an object, enough for ints beyond 31 bits.
struct stub_int_t {
    qx_obj_base_t base;
    long long value;
};
static void int_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    char buf[24];
    snprintf(buf, sizeof buf, "%lld", static_cast<stub_int_t*>(o)->value);
    qx_print_str(print, buf);
}
QX_DEFINE_CONST_OBJ_TYPE(qx_type_int, QX_QSTR_int, 0, QX_SLOT(print, int_print));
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

QX_DEFINE_CONST_OBJ_TYPE(qx_type_str, QX_QSTR_str, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_float, QX_QSTR_float, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_bool, QX_QSTR_bool, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_NoneType, QX_QSTR_NoneType, 0);

static const qx_type_slot_t& iter_slot(const qx_obj_type_t* t) {
    return qx_obj_type_slots(t)[t->slot_index[QX_SLOT_iter] - 1];
}

// Generic object operations.

void qx_obj_print_helper(const qx_print_t* print, qx_obj_t o, qx_print_kind_t kind) {
    if (o == QX_OBJ_NULL) {
        qx_print_str(print, "(nil)");
    } else if (qx_obj_is_small_int(o)) {
        qx_printf(print, "%d", QX_OBJ_SMALL_INT_VALUE(o));
    } else if (qx_obj_is_qstr(o)) {
        const char* quote = kind == PRINT_JSON ? "\"" : kind == PRINT_STR ? "" : "'";
        qx_printf(print, "%s%q%s", quote, QX_OBJ_QSTR_VALUE(o), quote);
    } else if (o == qx_const_none) {
        qx_print_str(print, kind == PRINT_JSON ? "null" : "None");
    } else if (o == qx_const_true || o == qx_const_false) {
        qx_print_str(print, o == qx_const_true ? (kind == PRINT_JSON ? "true" : "True")
                                               : (kind == PRINT_JSON ? "false" : "False"));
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

qx_obj_t qx_unary_op(qx_unary_op_t op, qx_obj_t o) {
    if (op == QX_UNARY_OP_NOT) {
        return qx_obj_new_bool(!qx_obj_is_true(o));
    }
    if (qx_obj_is_small_int(o) && op == QX_UNARY_OP_HASH) {
        return o;
    }
    if (qx_obj_is_qstr(o) && op == QX_UNARY_OP_HASH) {
        return QX_OBJ_NEW_SMALL_INT(qstr_hash(QX_OBJ_QSTR_VALUE(o)));
    }
    const qx_obj_type_t* t = qx_obj_get_type(o);
    if (QX_OBJ_TYPE_HAS_SLOT(t, unary_op)) {
        qx_obj_t r = QX_OBJ_TYPE_GET_SLOT(t, unary_op)(op, o);
        if (r != QX_OBJ_NULL) {
            return r;
        }
    } else if (op == QX_UNARY_OP_HASH) {
        return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(qx_obj_word(o)));
    }
    if (op == QX_UNARY_OP_BOOL) {
        return qx_const_true;
    }
    raise_text(&qx_type_TypeError, "unsupported type for %q: '%s'",
               op == QX_UNARY_OP_HASH ? QX_QSTR___hash__ : QX_QSTR___len__, qx_obj_get_type_str(o));
}

static qx_obj_t small_int_binary_op(qx_binary_op_t op, long long a, long long b) {
    switch (op) {
        case QX_BINARY_OP_LESS: return qx_obj_new_bool(a < b);
        case QX_BINARY_OP_MORE: return qx_obj_new_bool(a > b);
        case QX_BINARY_OP_LESS_EQUAL: return qx_obj_new_bool(a <= b);
        case QX_BINARY_OP_MORE_EQUAL: return qx_obj_new_bool(a >= b);
        case QX_BINARY_OP_ADD: return qx_obj_new_int_fit(a + b);
        case QX_BINARY_OP_MULTIPLY: return qx_obj_new_int_fit(a * b);
        default: return QX_OBJ_NULL;
    }
}

static qx_obj_t type_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    const qx_obj_type_t* t = qx_obj_get_type(lhs);
    return QX_OBJ_TYPE_HAS_SLOT(t, binary_op) ? QX_OBJ_TYPE_GET_SLOT(t, binary_op)(op, lhs, rhs) : QX_OBJ_NULL;
}

qx_obj_t qx_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    if (op == QX_BINARY_OP_IS) {
        return qx_obj_new_bool(lhs == rhs);
    }
    if (op == QX_BINARY_OP_EXCEPTION_MATCH) {
        return qx_obj_new_bool(qx_obj_exception_match(lhs, static_cast<const qx_obj_type_t*>(rhs)));
    }
    if (op == QX_BINARY_OP_EQUAL || op == QX_BINARY_OP_NOT_EQUAL) {
        return qx_obj_equal_not_equal(op, lhs, rhs);
    }
    long long a;
    long long b;
    if (int_value(lhs, &a) && int_value(rhs, &b)) {
        qx_binary_op_t plain = op >= QX_BINARY_OP_INPLACE_OR && op <= QX_BINARY_OP_INPLACE_POWER
                                   ? static_cast<qx_binary_op_t>(op + QX_BINARY_OP_INPLACE_TO_PLAIN)
                                   : op;
        qx_obj_t r = small_int_binary_op(plain, a, b);
        if (r != QX_OBJ_NULL) {
            return r;
        }
    }
    if (qx_obj_is_qstr(lhs) && qx_obj_is_qstr(rhs) && op == QX_BINARY_OP_LESS) {
        return qx_obj_new_bool(strcmp(qstr_str(QX_OBJ_QSTR_VALUE(lhs)), qstr_str(QX_OBJ_QSTR_VALUE(rhs))) < 0);
    }
    if (op == QX_BINARY_OP_IN) {
        op = QX_BINARY_OP_CONTAINS;
        qx_obj_t t = lhs;
        lhs = rhs;
        rhs = t;
    }
    qx_obj_t r = type_binary_op(op, lhs, rhs);
    if (r != QX_OBJ_NULL) {
        return r;
    }
    if (op >= QX_BINARY_OP_INPLACE_OR && op <= QX_BINARY_OP_INPLACE_POWER) {
        r = type_binary_op(static_cast<qx_binary_op_t>(op + QX_BINARY_OP_INPLACE_TO_PLAIN), lhs, rhs);
    } else if (op >= QX_BINARY_OP_OR && op <= QX_BINARY_OP_POWER) {
        r = type_binary_op(static_cast<qx_binary_op_t>(op + QX_BINARY_OP_PLAIN_TO_REVERSE), rhs, lhs);
    }
    if (r != QX_OBJ_NULL) {
        return r;
    }
    if (op == QX_BINARY_OP_CONTAINS) {
        qx_obj_iter_buf_t buf;
        qx_obj_t it = qx_getiter(lhs, &buf);
        for (qx_obj_t item; (item = qx_iternext(it)) != QX_OBJ_NULL;) {
            if (qx_obj_equal(item, rhs)) {
                return qx_const_true;
            }
        }
        return qx_const_false;
    }
    raise_text(&qx_type_TypeError, "unsupported types for op %d: '%s', '%s'", op, qx_obj_get_type_str(lhs),
               qx_obj_get_type_str(rhs));
}

extern const qx_obj_fun_builtin_fixed_t qx_op_getitem_obj, qx_op_setitem_obj, qx_op_delitem_obj, qx_op_contains_obj;
static qx_obj_t op_getitem(qx_obj_t self, qx_obj_t key) { return qx_obj_subscr(self, key, QX_OBJ_SENTINEL); }
static qx_obj_t op_setitem(qx_obj_t self, qx_obj_t key, qx_obj_t value) { return qx_obj_subscr(self, key, value); }
static qx_obj_t op_delitem(qx_obj_t self, qx_obj_t key) { return qx_obj_subscr(self, key, QX_OBJ_NULL); }
static qx_obj_t op_contains(qx_obj_t self, qx_obj_t key) {
    return type_binary_op(QX_BINARY_OP_CONTAINS, self, key);
}
QX_DEFINE_CONST_FUN_OBJ_2(qx_op_getitem_obj, op_getitem);
QX_DEFINE_CONST_FUN_OBJ_3(qx_op_setitem_obj, op_setitem);
QX_DEFINE_CONST_FUN_OBJ_2(qx_op_delitem_obj, op_delitem);
QX_DEFINE_CONST_FUN_OBJ_2(qx_op_contains_obj, op_contains);

// Tuples.
constinit const qx_obj_tuple_t qx_const_empty_tuple_obj = {{&qx_type_tuple}, 0, {}};

qx_obj_t qx_obj_new_tuple(size_t n, const qx_obj_t* items) {
    if (n == 0) {
        return QX_OBJ_FROM_PTR(&qx_const_empty_tuple_obj);
    }
    auto* t = static_cast<qx_obj_tuple_t*>(qx_obj_malloc_helper(sizeof(qx_obj_tuple_t) + n * sizeof(qx_obj_t),
                                                                &qx_type_tuple));
    t->len = n;
    if (items != nullptr) {
        memcpy(t->items, items, n * sizeof(qx_obj_t));
    }
    return t;
}
void qx_obj_tuple_get(qx_obj_t o, size_t* len, qx_obj_t** items) {
    auto* t = static_cast<qx_obj_tuple_t*>(o);
    *len = t->len;
    *items = t->items;
}
static qx_obj_t tuple_it_iternext(qx_obj_t self_in) {
    auto* it = static_cast<qx_obj_polymorph_iter_t*>(self_in);
    auto* t = static_cast<qx_obj_tuple_t*>(it->obj);
    return it->cur < t->len ? t->items[it->cur++] : QX_OBJ_NULL;
}
qx_obj_t qx_obj_tuple_getiter(qx_obj_t o, qx_obj_iter_buf_t* buf) {
    return qx_obj_polymorph_iter_init(buf, tuple_it_iternext, o, 0);
}
static void tuple_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t kind) {
    auto* t = static_cast<qx_obj_tuple_t*>(o);
    qx_print_str(print, "(");
    for (size_t i = 0; i < t->len; i++) {
        if (i > 0) {
            qx_print_str(print, ", ");
        }
        qx_obj_print_helper(print, t->items[i], kind == PRINT_JSON ? PRINT_JSON : PRINT_REPR);
    }
    qx_print_str(print, t->len == 1 ? ",)" : ")");
}
static qx_obj_t tuple_unary_op(qx_unary_op_t op, qx_obj_t o) {
    auto* t = static_cast<qx_obj_tuple_t*>(o);
    if (op == QX_UNARY_OP_LEN) {
        return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(t->len));
    }
    if (op == QX_UNARY_OP_HASH) {
        qx_uint_t h = 0;
        for (size_t i = 0; i < t->len; i++) {
            h += static_cast<qx_uint_t>(QX_OBJ_SMALL_INT_VALUE(qx_unary_op(QX_UNARY_OP_HASH, t->items[i])));
        }
        return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(h));
    }
    return QX_OBJ_NULL;
}
static qx_obj_t tuple_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    if (!qx_obj_is_type(rhs, &qx_type_tuple) || op > QX_BINARY_OP_MORE_EQUAL) {
        return QX_OBJ_NULL;
    }
    auto* a = static_cast<qx_obj_tuple_t*>(lhs);
    auto* b = static_cast<qx_obj_tuple_t*>(rhs);
    return qx_obj_new_bool(qx_seq_cmp_objs(op, a->items, a->len, b->items, b->len));
}
QX_DEFINE_CONST_OBJ_TYPE(qx_type_tuple, QX_QSTR_tuple, QX_TYPE_FLAG_PRINT_JSON, QX_SLOT(print, tuple_print),
                         QX_SLOT(unary_op, tuple_unary_op), QX_SLOT(binary_op, tuple_binary_op),
                         QX_SLOT_ITER_GETITER(qx_obj_tuple_getiter));

// Pieces the linked layers refer to that these tests never reach.
bool qx_obj_get_float_maybe(qx_obj_t, qx_float_t*) { return false; }
qx_float_t qx_obj_get_float(qx_obj_t) { return 0; }
int qx_format_float(char* buf, size_t, char, int, float, char) { return buf[0] = 0, 0; }
const qx_print_t qx_sys_stdout_print = {nullptr, [](void*, const char*, size_t) {}};

// Exceptions beyond the raise helpers.

static qx_obj_t exc_make_new(const qx_obj_type_t* type, size_t n_args, size_t, const qx_obj_t* args) {
    stub_exc_t* e = new_exc(type);
    if (n_args > 0) {
        e->value = args[0];
        qx_print_t p{e, append_text};
        qx_obj_print_helper(&p, args[0], PRINT_STR);
    }
    return e;
}
static bool is_stub_exc_type(const qx_obj_type_t* t) {
    return QX_OBJ_TYPE_GET_SLOT_OR_NULL(t, print) == exc_print;
}
bool qx_obj_is_exception_type(qx_obj_t o) {
    return qx_obj_is_type(o, &qx_type_type) && is_stub_exc_type(static_cast<const qx_obj_type_t*>(o));
}
bool qx_obj_is_exception_instance(qx_obj_t o) {
    return qx_obj_is_obj(o) && o != nullptr && is_stub_exc_type(qx_obj_get_type(o));
}
bool qx_obj_is_native_exception_instance(qx_obj_t o) { return qx_obj_is_exception_instance(o); }
qx_obj_t qx_obj_exception_get_value(qx_obj_t o) {
    qx_obj_t v = static_cast<stub_exc_t*>(o)->value;
    return v == QX_OBJ_NULL ? qx_const_none : v;
}
qx_obj_t qx_obj_new_exception_msg(const qx_obj_type_t* type, qx_rom_error_text_t msg) {
    stub_exc_t* e = new_exc(type);
    qx_print_t p{e, append_text};
    qx_cprintf(&p, msg);
    return e;
}
void qx_obj_print_exception(const qx_print_t* print, qx_obj_t exc) {
    qx_printf(print, "%q: %s\n", qx_obj_get_type(exc)->name, static_cast<stub_exc_t*>(exc)->text);
}
void qx_raise_StopIteration(qx_obj_t arg) {
    stub_exc_t* e = new_exc(&qx_type_StopIteration);
    e->value = arg;
    nlr_jump(e);
}
void qx_raise_AttributeError(qx_rom_error_text_t msg) { qx_raise_msg(&qx_type_AttributeError, msg); }
void qx_raise_OSError_msg(qx_rom_error_text_t msg) { qx_raise_msg(&qx_type_OSError, msg); }
void qx_raise_OSError(int errno_) {
    stub_exc_t* e = new_exc(&qx_type_OSError);
    e->value = QX_OBJ_NEW_SMALL_INT(errno_);
    snprintf(e->text, sizeof e->text, "%d", errno_);
    nlr_jump(e);
}

// Operator names of the special methods.
const uint8_t qx_unary_op_method_name[] = {
    QX_QSTR___pos__, QX_QSTR___neg__, QX_QSTR___invert__, 0, QX_QSTR___bool__, QX_QSTR___len__,
    QX_QSTR___hash__, QX_QSTR___abs__, QX_QSTR___int__, QX_QSTR___float__, QX_QSTR___complex__, 0,
};
const uint8_t qx_binary_op_method_name[] = {
    QX_QSTR___lt__, QX_QSTR___gt__, QX_QSTR___eq__, QX_QSTR___le__, QX_QSTR___ge__, QX_QSTR___ne__, 0, 0, 0,
    0, 0, 0, 0, 0, QX_QSTR___iadd__, QX_QSTR___isub__, 0, 0, 0, 0, 0, 0,
    QX_QSTR___or__, QX_QSTR___xor__, QX_QSTR___and__, QX_QSTR___lshift__, QX_QSTR___rshift__, QX_QSTR___add__,
    QX_QSTR___sub__, QX_QSTR___mul__, QX_QSTR___matmul__, QX_QSTR___floordiv__, QX_QSTR___truediv__,
    QX_QSTR___mod__, QX_QSTR___pow__, QX_QSTR___divmod__, QX_QSTR___contains__,
    QX_QSTR___ror__, QX_QSTR___rxor__, QX_QSTR___rand__, QX_QSTR___rlshift__, QX_QSTR___rrshift__,
    QX_QSTR___radd__, QX_QSTR___rsub__, QX_QSTR___rmul__, QX_QSTR___rmatmul__, QX_QSTR___rfloordiv__,
    QX_QSTR___rtruediv__, QX_QSTR___rmod__, QX_QSTR___rpow__, 0, 0,
};
static_assert(sizeof qx_binary_op_method_name == QX_BINARY_OP_IS_NOT + 1);

// str as interned strings only; bytes as a length and the data.
struct stub_bytes_t {
    qx_obj_base_t base;
    size_t len;
    char data[];
};
static bool valid_utf8(const uint8_t* p, size_t len) {
    for (size_t i = 0; i < len;) {
        uint8_t b = p[i];
        size_t n = b < 0x80 ? 1 : (b & 0xe0) == 0xc0 ? 2 : (b & 0xf0) == 0xe0 ? 3 : (b & 0xf8) == 0xf0 ? 4 : 0;
        if (n == 0 || i + n > len) {
            return false;
        }
        for (size_t k = 1; k < n; ++k) {
            if ((p[i + k] & 0xc0) != 0x80) {
                return false;
            }
        }
        i += n;
    }
    return true;
}
qx_obj_t qx_obj_new_str(const char* data, size_t len) {
    if (!valid_utf8(reinterpret_cast<const uint8_t*>(data), len)) {
        qx_raise_msg(&qx_type_UnicodeError, nullptr);
    }
    return QX_OBJ_NEW_QSTR(qstr_from_strn(data, len));
}
static void bytes_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    auto* b = static_cast<stub_bytes_t*>(o);
    qx_print_str(print, "b'");
    qx_print_strn(print, b->data, b->len, 0, ' ', 0);
    qx_print_str(print, "'");
}
static qx_obj_t bytes_unary_op(qx_unary_op_t op, qx_obj_t o) {
    return op == QX_UNARY_OP_LEN ? QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(static_cast<stub_bytes_t*>(o)->len))
                                 : QX_OBJ_NULL;
}
static int bytes_buffer(qx_obj_t o, qx_buffer_info_t* info, qx_uint_t) {
    auto* b = static_cast<stub_bytes_t*>(o);
    info->buf = b->data;
    info->len = b->len;
    info->typecode = 'B';
    return 0;
}
QX_DEFINE_CONST_OBJ_TYPE(qx_type_bytes, QX_QSTR_bytes, 0, QX_SLOT(print, bytes_print),
                         QX_SLOT(unary_op, bytes_unary_op), QX_SLOT(buffer, bytes_buffer));
qx_obj_t qx_obj_new_bytes(const uint8_t* data, size_t len) {
    auto* b = static_cast<stub_bytes_t*>(qx_obj_malloc_helper(sizeof(stub_bytes_t) + len + 1, &qx_type_bytes));
    b->len = len;
    memcpy(b->data, data, len);
    return b;
}
qx_obj_t qx_obj_new_str_from_vstr(vstr_t* v) {
    qx_obj_t s = qx_obj_new_str(v->buf, v->len);
    vstr_clear(v);
    return s;
}
qx_obj_t qx_obj_new_bytes_from_vstr(vstr_t* v) {
    qx_obj_t b = qx_obj_new_bytes(reinterpret_cast<const uint8_t*>(v->buf), v->len);
    vstr_clear(v);
    return b;
}
const char* qx_obj_str_get_data(qx_obj_t o, size_t* len) {
    if (qx_obj_is_qstr(o)) {
        return reinterpret_cast<const char*>(qstr_data(QX_OBJ_QSTR_VALUE(o), len));
    }
    *len = static_cast<stub_bytes_t*>(o)->len;
    return static_cast<stub_bytes_t*>(o)->data;
}
qstr qx_obj_str_get_qstr(qx_obj_t o) {
    if (!qx_obj_is_qstr(o)) {
        raise_text(&qx_type_TypeError, "can't convert '%s' object to str implicitly", qx_obj_get_type_str(o));
    }
    return QX_OBJ_QSTR_VALUE(o);
}
void qx_get_buffer_raise(qx_obj_t o, qx_buffer_info_t* info, qx_uint_t flags) {
    const qx_obj_type_t* t = qx_obj_get_type(o);
    if (!QX_OBJ_TYPE_HAS_SLOT(t, buffer) || QX_OBJ_TYPE_GET_SLOT(t, buffer)(o, info, flags & 3) != 0) {
        raise_text(&qx_type_TypeError, "object with buffer protocol required");
    }
}

// Generic pieces.
qx_int_t qx_obj_get_int_truncated(qx_const_obj_t o) { return qx_obj_get_int(o); }
bool qx_obj_is_callable(qx_obj_t o) {
    const qx_obj_type_t* t = qx_obj_get_type(o);
    if (QX_OBJ_TYPE_GET_SLOT_OR_NULL(t, call) == qx_obj_instance_call) {
        return qx_obj_instance_is_callable(o);
    }
    return QX_OBJ_TYPE_HAS_SLOT(t, call);
}
static qx_obj_t builtin_next(qx_obj_t o) {
    qx_obj_t r = qx_iternext(o);
    if (r == QX_OBJ_NULL) {
        qx_raise_StopIteration(QX_OBJ_NULL);
    }
    return r;
}
constinit const qx_obj_fun_builtin_var_t qx_builtin_next_obj = {
    {&qx_type_fun_builtin_var}, qx_fun_sig(1, 1, false), {.var = [](size_t, const qx_obj_t* a) { return builtin_next(a[0]); }}};

std::string plat_output;
const qx_print_t qx_plat_print = {nullptr, [](void*, const char* s, size_t n) { plat_output.append(s, n); }};

QX_DEFINE_CONST_OBJ_TYPE(qx_type_singleton, QX_QSTR_object, 0);
constinit const qx_obj_singleton_t qx_const_notimplemented_obj = {{&qx_type_singleton}, QX_QSTR_object};
constinit const qx_obj_singleton_t qx_const_ellipsis_obj = {{&qx_type_singleton}, QX_QSTR_object};

// What the lexer asks of number parsing and the event loop: ints only.
void qx_event_handle_nowait() {}
qx_obj_t qx_parse_num_integer(const char* str, size_t len, int base, qx_lexer_t*) {
    return qx_obj_new_int_fit(strtoll(std::string(str, len).c_str(), nullptr, base));
}
qx_obj_t qx_parse_num_decimal(const char*, size_t, bool, bool, qx_lexer_t*) {
    raise_text(&qx_type_ValueError, "no floats here");
}

// The virtual machine's neighbours that these tests never reach.
void background_callback_run_all() {}
enum qx_handle_pending_behaviour_t : int;
void qx_handle_pending(qx_handle_pending_behaviour_t) {}
qx_obj_t qx_obj_new_exception(const qx_obj_type_t* type) { return new_exc(type); }
qx_obj_t qx_obj_new_exception_args(const qx_obj_type_t* type, size_t n_args, const qx_obj_t* args) {
    return exc_make_new(type, n_args, 0, args);
}
void qx_obj_exception_add_traceback(qx_obj_t, qstr, size_t, qstr) {}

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
    BUILTIN(iter, &builtin_iter_obj),
    BUILTIN(range, &qx_type_range),
    BUILTIN(__build_class__, &qx_builtin___build_class___obj),
    BUILTIN(TypeError, &qx_type_TypeError),
    BUILTIN(ValueError, &qx_type_ValueError),
    BUILTIN(AttributeError, &qx_type_AttributeError),
    BUILTIN(IndexError, &qx_type_IndexError),
    BUILTIN(StopIteration, &qx_type_StopIteration),
};
static QX_DEFINE_CONST_DICT(builtins_globals, builtins_table);
constinit const qx_obj_module_t qx_module_builtins = {{&qx_type_module}, const_cast<qx_obj_dict_t*>(&builtins_globals)};
qx_obj_t last_import;
qx_obj_t qx_builtin___import___default(size_t n_args, const qx_obj_t* args) {
    last_import = qx_obj_new_tuple(n_args, args);
    return last_import;
}
