/*
 * Stand-ins for the runtime layers the virtual machine calls that other
 * branches are still building: the object protocols (truth, printing,
 * equality, subscripts), small-int operators, tuples and heap strs,
 * exceptions with a parent chain, args, context, cause and a traceback list,
 * name and attribute look-up with method binding, calls with star arguments,
 * iteration and resume, unpacking, the raise helpers and the pending-exception
 * check. Just enough Python for the VM's programs; anything else raises
 * TypeError so that a test notices.
 */
#include "tests/unit/vm/runtime_stub.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "py/map.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objgenerator.h"
#include "py/objlist.h"
#include "py/objboundmeth.h"
#include "py/objrange.h"
#include "py/print.h"
#include "py/state.h"
#include "py/vm_deps.h"
#include "py/vstr.h"
#include "supervisor/shared/translate/translate.h"

// ---- heap strs (interned strings are the word form)

static qx_obj_t new_str(const char* data, size_t len) {
    auto* s = static_cast<stub_str_t*>(m_malloc(sizeof(stub_str_t) + len + 1));
    s->base.type = &qx_type_str;
    s->len = len;
    memcpy(s->data, data, len);
    s->data[len] = 0;
    return s;
}

static const char* str_data(qx_obj_t o, size_t* len) {
    if (qx_obj_is_qstr(o)) {
        return reinterpret_cast<const char*>(qstr_data(QX_OBJ_QSTR_VALUE(o), len));
    }
    auto* s = static_cast<stub_str_t*>(o);
    *len = s->len;
    return s->data;
}

static bool is_str(qx_obj_t o) {
    return qx_obj_get_type(o) == &qx_type_str;
}

// ---- basic types

static void type_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    qx_printf(print, "<class '%s'>", stub_type_name(static_cast<const qx_obj_type_t*>(o)));
}
static qx_obj_t type_call(qx_obj_t self, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    auto* t = static_cast<const qx_obj_type_t*>(self);
    if (!QX_OBJ_TYPE_HAS_SLOT(t, make_new)) {
        stub_raise(&qx_type_TypeError, "can't instantiate");
    }
    return QX_OBJ_TYPE_GET_SLOT(t, make_new)(t, n_args, n_kw, args);
}
static void type_attr(qx_obj_t self, qstr attr, qx_obj_t* dest) {
    if (dest[0] == QX_OBJ_NULL && attr == QX_QSTR___name__) {
        const char* n = stub_type_name(static_cast<const qx_obj_type_t*>(self));
        dest[0] = QX_OBJ_NEW_QSTR(qstr_from_str(n));
    }
}
QX_DEFINE_CONST_OBJ_TYPE(qx_type_type, QX_QSTR_type, 0, QX_SLOT(print, type_print), QX_SLOT(call, type_call),
                         QX_SLOT(attr, type_attr));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_object, QX_QSTR_object, 0);

static void int_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    qx_printf(print, "%d", static_cast<int>(QX_OBJ_SMALL_INT_VALUE(o)));
}
QX_DEFINE_CONST_OBJ_TYPE(qx_type_int, QX_QSTR_int, 0, QX_SLOT(print, int_print));

static void str_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t kind) {
    size_t len;
    const char* d = str_data(o, &len);
    if (kind == PRINT_REPR) {
        qx_print_str(print, "'");
        print->print_strn(print->data, d, len);
        qx_print_str(print, "'");
    } else {
        print->print_strn(print->data, d, len);
    }
}
QX_DEFINE_CONST_OBJ_TYPE(qx_type_str, QX_QSTR_str, 0, QX_SLOT(print, str_print));

static void const_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    qx_print_str(print, o == qx_const_none ? "None" : o == qx_const_true ? "True" : "False");
}
QX_DEFINE_CONST_OBJ_TYPE(qx_type_NoneType, QX_QSTR_NoneType, 0, QX_SLOT(print, const_print));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_bool, QX_QSTR_bool, 0, QX_SLOT(print, const_print));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_float, QX_QSTR_float, 0);

// ---- tuples

static void tuple_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    auto* t = static_cast<stub_tuple_t*>(o);
    qx_print_str(print, "(");
    for (size_t i = 0; i < t->len; ++i) {
        if (i > 0) {
            qx_print_str(print, ", ");
        }
        qx_obj_print_helper(print, t->items[i], PRINT_REPR);
    }
    qx_print_str(print, t->len == 1 ? ",)" : ")");
}

struct tuple_it_t {
    qx_obj_base_t base;
    qx_obj_t tuple;
    size_t cur;
};
static qx_obj_t tuple_it_iternext(qx_obj_t self) {
    auto* it = static_cast<tuple_it_t*>(self);
    auto* t = static_cast<stub_tuple_t*>(it->tuple);
    return it->cur < t->len ? t->items[it->cur++] : QX_OBJ_STOP_ITERATION;
}
QX_DEFINE_CONST_OBJ_TYPE(stub_type_tuple_it, QX_QSTR_iterator, QX_TYPE_FLAG_ITER_IS_ITERNEXT,
                         QX_SLOT_ITER_ITERNEXT(tuple_it_iternext));
static qx_obj_t tuple_getiter(qx_obj_t self, qx_obj_iter_buf_t* buf) {
    static_assert(sizeof(tuple_it_t) <= sizeof(qx_obj_iter_buf_t));
    auto* it = reinterpret_cast<tuple_it_t*>(buf);
    it->base.type = &stub_type_tuple_it;
    it->tuple = self;
    it->cur = 0;
    return it;
}
static qx_obj_t tuple_subscr(qx_obj_t self, qx_obj_t index, qx_obj_t value) {
    auto* t = static_cast<stub_tuple_t*>(self);
    if (value != QX_OBJ_SENTINEL || !qx_obj_is_small_int(index)) {
        stub_raise(&qx_type_TypeError, "tuple subscript");
    }
    qx_int_t i = QX_OBJ_SMALL_INT_VALUE(index);
    if (i < 0) {
        i += static_cast<qx_int_t>(t->len);
    }
    if (i < 0 || static_cast<size_t>(i) >= t->len) {
        stub_raise(&qx_type_IndexError, "tuple index out of range");
    }
    return t->items[i];
}
QX_DEFINE_CONST_OBJ_TYPE(qx_type_tuple, QX_QSTR_tuple, 0, QX_SLOT(print, tuple_print),
                         QX_SLOT(subscr, tuple_subscr), QX_SLOT_ITER_GETITER(tuple_getiter));

qx_obj_t qx_obj_new_tuple(size_t n, const qx_obj_t* items) {
    auto* t = static_cast<stub_tuple_t*>(m_malloc(sizeof(stub_tuple_t) + n * sizeof(qx_obj_t)));
    t->base.type = &qx_type_tuple;
    t->len = n;
    if (n > 0) {
        memcpy(t->items, items, n * sizeof(qx_obj_t));
    }
    return t;
}

void qx_obj_get_array(qx_obj_t o, size_t* len, qx_obj_t** items) {
    if (qx_obj_is_type(o, &qx_type_tuple)) {
        *len = static_cast<stub_tuple_t*>(o)->len;
        *items = static_cast<stub_tuple_t*>(o)->items;
        return;
    }
    if (qx_obj_is_type(o, &qx_type_list)) {
        qx_obj_list_get(o, len, items);
        return;
    }
    stub_raise(&qx_type_TypeError, "not a sequence");
}

// ---- exceptions

static qx_obj_t exc_make_new(const qx_obj_type_t* type, size_t n_args, size_t, const qx_obj_t* args) {
    auto* e = static_cast<stub_exc_t*>(m_malloc0(sizeof(stub_exc_t)));
    e->base.type = type;
    e->args = qx_obj_new_tuple(n_args, args);
    return e;
}
static void exc_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    auto* t = static_cast<stub_tuple_t*>(static_cast<stub_exc_t*>(o)->args);
    if (t->len == 1) {
        qx_obj_print_helper(print, t->items[0], PRINT_STR);
    } else if (t->len > 1) {
        tuple_print(print, t, PRINT_REPR);
    }
}
static qx_obj_t or_none(qx_obj_t o) {
    return o == QX_OBJ_NULL ? qx_const_none : o;
}
static void exc_attr(qx_obj_t self, qstr attr, qx_obj_t* dest) {
    auto* e = static_cast<stub_exc_t*>(self);
    qx_obj_t* field = attr == QX_QSTR___context__ ? &e->context : attr == QX_QSTR___cause__ ? &e->cause : nullptr;
    if (dest[0] == QX_OBJ_NULL) {
        if (field != nullptr) {
            dest[0] = or_none(*field);
        } else if (attr == QX_QSTR_args) {
            dest[0] = e->args;
        } else if (attr == QX_QSTR_value) {
            dest[0] = qx_obj_exception_get_value(self);
        }
        return;
    }
    if (field != nullptr) {
        *field = dest[1] == qx_const_none ? QX_OBJ_NULL : dest[1];
        dest[0] = QX_OBJ_NULL;
    }
}

#define EXC_TYPE(sym, nm, par)                                                                             \
    QX_DEFINE_CONST_OBJ_TYPE(sym, 0, 0, QX_SLOT(make_new, exc_make_new), QX_SLOT(print, exc_print),        \
                             QX_SLOT(attr, exc_attr), QX_SLOT(parent, par))
EXC_TYPE(qx_type_BaseException, BaseException, nullptr);
EXC_TYPE(qx_type_Exception, Exception, &qx_type_BaseException);
EXC_TYPE(qx_type_KeyboardInterrupt, KeyboardInterrupt, &qx_type_BaseException);
EXC_TYPE(qx_type_GeneratorExit, GeneratorExit, &qx_type_BaseException);
EXC_TYPE(qx_type_SystemExit, SystemExit, &qx_type_BaseException);
EXC_TYPE(stub_type_ReloadException, ReloadException, &qx_type_BaseException);
EXC_TYPE(qx_type_StopIteration, StopIteration, &qx_type_Exception);
EXC_TYPE(qx_type_RuntimeError, RuntimeError, &qx_type_Exception);
EXC_TYPE(qx_type_NotImplementedError, NotImplementedError, &qx_type_RuntimeError);
EXC_TYPE(qx_type_TypeError, TypeError, &qx_type_Exception);
EXC_TYPE(qx_type_ValueError, ValueError, &qx_type_Exception);
EXC_TYPE(qx_type_NameError, NameError, &qx_type_Exception);
EXC_TYPE(qx_type_AttributeError, AttributeError, &qx_type_Exception);
EXC_TYPE(qx_type_LookupError, LookupError, &qx_type_Exception);
EXC_TYPE(qx_type_IndexError, IndexError, &qx_type_LookupError);
EXC_TYPE(qx_type_KeyError, KeyError, &qx_type_LookupError);
EXC_TYPE(qx_type_ArithmeticError, ArithmeticError, &qx_type_Exception);
EXC_TYPE(qx_type_ZeroDivisionError, ZeroDivisionError, &qx_type_ArithmeticError);
EXC_TYPE(qx_type_OverflowError, OverflowError, &qx_type_ArithmeticError);
EXC_TYPE(qx_type_MemoryError, MemoryError, &qx_type_Exception);
EXC_TYPE(qx_type_ImportError, ImportError, &qx_type_Exception);
EXC_TYPE(qx_type_OSError, OSError, &qx_type_Exception);
EXC_TYPE(qx_type_SyntaxError, SyntaxError, &qx_type_Exception);
EXC_TYPE(qx_type_IndentationError, IndentationError, &qx_type_SyntaxError);

static const struct {
    const qx_obj_type_t* type;
    const char* name;
} type_names[] = {
    {&qx_type_BaseException, "BaseException"},
    {&qx_type_Exception, "Exception"},
    {&qx_type_KeyboardInterrupt, "KeyboardInterrupt"},
    {&qx_type_GeneratorExit, "GeneratorExit"},
    {&qx_type_SystemExit, "SystemExit"},
    {&stub_type_ReloadException, "ReloadException"},
    {&qx_type_StopIteration, "StopIteration"},
    {&qx_type_RuntimeError, "RuntimeError"},
    {&qx_type_NotImplementedError, "NotImplementedError"},
    {&qx_type_TypeError, "TypeError"},
    {&qx_type_ValueError, "ValueError"},
    {&qx_type_NameError, "NameError"},
    {&qx_type_AttributeError, "AttributeError"},
    {&qx_type_LookupError, "LookupError"},
    {&qx_type_IndexError, "IndexError"},
    {&qx_type_KeyError, "KeyError"},
    {&qx_type_ArithmeticError, "ArithmeticError"},
    {&qx_type_ZeroDivisionError, "ZeroDivisionError"},
    {&qx_type_OverflowError, "OverflowError"},
    {&qx_type_MemoryError, "MemoryError"},
    {&qx_type_ImportError, "ImportError"},
    {&qx_type_OSError, "OSError"},
    {&qx_type_SyntaxError, "SyntaxError"},
    {&qx_type_IndentationError, "IndentationError"},
};

const char* stub_type_name(const qx_obj_type_t* t) {
    for (const auto& e : type_names) {
        if (e.type == t) {
            return e.name;
        }
    }
    return qstr_str(t->name);
}

const qx_obj_type_t* stub_type_by_name(const char* name) {
    for (const auto& e : type_names) {
        if (strcmp(e.name, name) == 0) {
            return e.type;
        }
    }
    return nullptr;
}

static bool is_subclass(const qx_obj_type_t* t, const qx_obj_type_t* of) {
    while (t != nullptr) {
        if (t == of) {
            return true;
        }
        t = QX_OBJ_TYPE_HAS_SLOT(t, parent) ? static_cast<const qx_obj_type_t*>(QX_OBJ_TYPE_GET_SLOT(t, parent))
                                            : nullptr;
    }
    return false;
}

static bool is_exception_type(const qx_obj_type_t* t) {
    return QX_OBJ_TYPE_HAS_SLOT(t, make_new) && QX_OBJ_TYPE_GET_SLOT(t, make_new) == exc_make_new;
}

bool qx_obj_exception_match(qx_obj_t exc, const qx_obj_type_t* exc_type) {
    const qx_obj_type_t* t = qx_obj_is_type(exc, &qx_type_type) ? static_cast<const qx_obj_type_t*>(exc)
                                                                 : qx_obj_get_type(exc);
    return is_subclass(t, exc_type);
}

qx_obj_t qx_obj_exception_get_value(qx_obj_t self) {
    auto* t = static_cast<stub_tuple_t*>(static_cast<stub_exc_t*>(self)->args);
    return t->len > 0 ? t->items[0] : qx_const_none;
}

void qx_obj_exception_add_traceback(qx_obj_t self, qstr file, size_t line, qstr block) {
    auto* e = static_cast<stub_exc_t*>(self);
    if (e->n_tb < STUB_TB_MAX) {
        e->tb[e->n_tb++] = {file, line, block};
    }
}

qx_obj_t qx_obj_new_exception(const qx_obj_type_t* type) {
    return exc_make_new(type, 0, 0, nullptr);
}
qx_obj_t qx_obj_new_exception_args(const qx_obj_type_t* type, size_t n_args, const qx_obj_t* args) {
    return exc_make_new(type, n_args, 0, args);
}

static qx_obj_t new_exception_text(const qx_obj_type_t* type, const char* text) {
    qx_obj_t s = new_str(text, strlen(text));
    return exc_make_new(type, 1, 0, &s);
}

static qx_obj_t new_exception_vlist(const qx_obj_type_t* type, qx_rom_error_text_t fmt, va_list ap) {
    vstr_t v;
    qx_print_t p;
    vstr_init_print(&v, 32, &p);
    if (fmt != nullptr) {
        qx_vcprintf(&p, fmt, ap);
    }
    return new_exception_text(type, vstr_null_terminated_str(&v));
}

static qx_obj_t new_exception_varg(const qx_obj_type_t* type, qx_rom_error_text_t fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    qx_obj_t e = new_exception_vlist(type, fmt, ap);
    va_end(ap);
    return e;
}
qx_obj_t qx_obj_new_exception_msg(const qx_obj_type_t* type, qx_rom_error_text_t msg) {
    return new_exception_varg(type, msg);
}

void stub_raise(const qx_obj_type_t* type, const char* text) {
    nlr_raise(new_exception_text(type, text));
}

void qx_raise_msg_vlist(const qx_obj_type_t* type, qx_rom_error_text_t fmt, va_list args) {
    nlr_raise(new_exception_vlist(type, fmt, args));
}
#define RAISE_VARG(name, type)                       \
    void name(qx_rom_error_text_t fmt, ...) {        \
        va_list ap;                                  \
        va_start(ap, fmt);                           \
        qx_raise_msg_vlist(type, fmt, ap);           \
    }
RAISE_VARG(qx_raise_TypeError_varg, &qx_type_TypeError)
RAISE_VARG(qx_raise_ValueError_varg, &qx_type_ValueError)
RAISE_VARG(qx_raise_IndexError_varg, &qx_type_IndexError)
RAISE_VARG(qx_raise_RuntimeError_varg, &qx_type_RuntimeError)
void qx_raise_msg_varg(const qx_obj_type_t* type, qx_rom_error_text_t fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    qx_raise_msg_vlist(type, fmt, ap);
}
void qx_raise_msg(const qx_obj_type_t* type, qx_rom_error_text_t msg) {
    nlr_raise(qx_obj_new_exception_msg(type, msg));
}
void qx_raise_TypeError(qx_rom_error_text_t msg) { qx_raise_msg(&qx_type_TypeError, msg); }
void qx_raise_ValueError(qx_rom_error_text_t msg) { qx_raise_msg(&qx_type_ValueError, msg); }
void qx_raise_RuntimeError(qx_rom_error_text_t msg) { qx_raise_msg(&qx_type_RuntimeError, msg); }
void qx_raise_IndexError(qx_rom_error_text_t msg) { qx_raise_msg(&qx_type_IndexError, msg); }
void qx_raise_AttributeError(qx_rom_error_text_t msg) { qx_raise_msg(&qx_type_AttributeError, msg); }
void qx_raise_type_arg(const qx_obj_type_t* type, qx_obj_t arg) { nlr_raise(exc_make_new(type, 1, 0, &arg)); }
void qx_raise_recursion_depth() { stub_raise(&qx_type_RuntimeError, "maximum recursion depth exceeded"); }
void qx_raise_TypeError_int_conversion(qx_const_obj_t) { stub_raise(&qx_type_TypeError, "can't convert to int"); }
void qx_raise_StopIteration(qx_obj_t arg) { nlr_raise(exc_make_new(&qx_type_StopIteration, 1, 0, &arg)); }

qx_obj_t qx_make_raise_obj(qx_obj_t o) {
    if (qx_obj_is_type(o, &qx_type_type) && is_exception_type(static_cast<const qx_obj_type_t*>(o))) {
        o = qx_obj_new_exception(static_cast<const qx_obj_type_t*>(o));
    }
    if (qx_obj_is_obj(o) && o != QX_OBJ_NULL && is_exception_type(qx_obj_get_type(o))) {
        return o;
    }
    return new_exception_text(&qx_type_TypeError, "exceptions must derive from BaseException");
}

// ---- printing, truth, equality

void qx_obj_print_helper(const qx_print_t* print, qx_obj_t o, qx_print_kind_t kind) {
    const qx_obj_type_t* t = qx_obj_get_type(o);
    if (QX_OBJ_TYPE_HAS_SLOT(t, print)) {
        QX_OBJ_TYPE_GET_SLOT(t, print)(print, o, kind);
    } else {
        qx_printf(print, "<%s>", stub_type_name(t));
    }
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
    if (is_str(o)) {
        size_t len;
        str_data(o, &len);
        return len != 0;
    }
    if (qx_obj_is_type(o, &qx_type_tuple)) {
        return static_cast<stub_tuple_t*>(o)->len != 0;
    }
    const qx_obj_type_t* t = qx_obj_get_type(o);
    if (QX_OBJ_TYPE_HAS_SLOT(t, unary_op)) {
        qx_obj_t r = QX_OBJ_TYPE_GET_SLOT(t, unary_op)(QX_UNARY_OP_BOOL, o);
        if (r != QX_OBJ_NULL) {
            return r == qx_const_true;
        }
    }
    return true;
}

bool qx_obj_equal(qx_obj_t a, qx_obj_t b) {
    if (a == b) {
        return true;
    }
    if (is_str(a) && is_str(b)) {
        size_t la, lb;
        const char* da = str_data(a, &la);
        const char* db = str_data(b, &lb);
        return la == lb && memcmp(da, db, la) == 0;
    }
    if (qx_obj_is_type(a, &qx_type_tuple) && qx_obj_is_type(b, &qx_type_tuple)) {
        auto* ta = static_cast<stub_tuple_t*>(a);
        auto* tb = static_cast<stub_tuple_t*>(b);
        if (ta->len != tb->len) {
            return false;
        }
        for (size_t i = 0; i < ta->len; ++i) {
            if (!qx_obj_equal(ta->items[i], tb->items[i])) {
                return false;
            }
        }
        return true;
    }
    const qx_obj_type_t* t = qx_obj_get_type(a);
    if (qx_obj_is_obj(a) && QX_OBJ_TYPE_HAS_SLOT(t, binary_op)) {
        qx_obj_t r = QX_OBJ_TYPE_GET_SLOT(t, binary_op)(QX_BINARY_OP_EQUAL, a, b);
        if (r != QX_OBJ_NULL) {
            return r == qx_const_true;
        }
    }
    return false;
}

qx_obj_t qx_obj_subscr(qx_obj_t base, qx_obj_t index, qx_obj_t value) {
    const qx_obj_type_t* t = qx_obj_get_type(base);
    if (QX_OBJ_TYPE_HAS_SLOT(t, subscr)) {
        qx_obj_t r = QX_OBJ_TYPE_GET_SLOT(t, subscr)(base, index, value);
        if (r != QX_OBJ_NULL) {
            return r;
        }
    }
    stub_raise(&qx_type_TypeError, "not subscriptable");
}

qx_int_t qx_obj_get_int(qx_const_obj_t o) {
    if (!qx_obj_is_small_int(o)) {
        stub_raise(&qx_type_TypeError, "not an int");
    }
    return QX_OBJ_SMALL_INT_VALUE(o);
}
bool qx_obj_get_int_maybe(qx_const_obj_t o, qx_int_t* v) {
    if (!qx_obj_is_small_int(o)) {
        return false;
    }
    *v = QX_OBJ_SMALL_INT_VALUE(o);
    return true;
}
qx_obj_t qx_obj_new_int(qx_int_t v) {
    if (!QX_SMALL_INT_FITS(v)) {
        stub_raise(&qx_type_OverflowError, "small int overflow");
    }
    return QX_OBJ_NEW_SMALL_INT(v);
}
qx_obj_t qx_obj_new_int_from_ll(long long v) {
    if (!QX_SMALL_INT_FITS(v)) {
        stub_raise(&qx_type_OverflowError, "small int overflow");
    }
    return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(v));
}

// ---- operators

static qx_obj_t int_binary(qx_binary_op_t op, long long a, long long b) {
    long long r;
    switch (op) {
        case QX_BINARY_OP_LESS: return qx_obj_new_bool(a < b);
        case QX_BINARY_OP_MORE: return qx_obj_new_bool(a > b);
        case QX_BINARY_OP_EQUAL: return qx_obj_new_bool(a == b);
        case QX_BINARY_OP_LESS_EQUAL: return qx_obj_new_bool(a <= b);
        case QX_BINARY_OP_MORE_EQUAL: return qx_obj_new_bool(a >= b);
        case QX_BINARY_OP_NOT_EQUAL: return qx_obj_new_bool(a != b);
        case QX_BINARY_OP_ADD: r = a + b; break;
        case QX_BINARY_OP_SUBTRACT: r = a - b; break;
        case QX_BINARY_OP_MULTIPLY: r = a * b; break;
        case QX_BINARY_OP_AND: r = a & b; break;
        case QX_BINARY_OP_OR: r = a | b; break;
        case QX_BINARY_OP_XOR: r = a ^ b; break;
        case QX_BINARY_OP_LSHIFT: r = b < 40 ? a << b : 1LL << 40; break;
        case QX_BINARY_OP_RSHIFT: r = a >> (b < 63 ? b : 63); break;
        case QX_BINARY_OP_FLOOR_DIVIDE:
        case QX_BINARY_OP_MODULO:
            if (b == 0) {
                stub_raise(&qx_type_ZeroDivisionError, "division by zero");
            }
            r = a / b - ((a % b != 0 && ((a < 0) != (b < 0))) ? 1 : 0);
            if (op == QX_BINARY_OP_MODULO) {
                r = a - r * b;
            }
            break;
        case QX_BINARY_OP_POWER:
            r = 1;
            for (long long i = 0; i < b && QX_SMALL_INT_FITS(r); ++i) {
                r *= a;
            }
            break;
        default: return QX_OBJ_NULL;
    }
    return qx_obj_new_int_from_ll(r);
}

qx_obj_t qx_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    if (op >= QX_BINARY_OP_INPLACE_OR && op <= QX_BINARY_OP_INPLACE_POWER) {
        op = static_cast<qx_binary_op_t>(op + QX_BINARY_OP_INPLACE_TO_PLAIN);
    }
    switch (op) {
        case QX_BINARY_OP_IS: return qx_obj_new_bool(lhs == rhs);
        case QX_BINARY_OP_EQUAL: return qx_obj_new_bool(qx_obj_equal(lhs, rhs));
        case QX_BINARY_OP_NOT_EQUAL: return qx_obj_new_bool(!qx_obj_equal(lhs, rhs));
        case QX_BINARY_OP_EXCEPTION_MATCH:
            if (qx_obj_is_type(rhs, &qx_type_tuple)) {
                auto* t = static_cast<stub_tuple_t*>(rhs);
                for (size_t i = 0; i < t->len; ++i) {
                    if (qx_obj_exception_match(lhs, static_cast<const qx_obj_type_t*>(t->items[i]))) {
                        return qx_const_true;
                    }
                }
                return qx_const_false;
            }
            return qx_obj_new_bool(qx_obj_exception_match(lhs, static_cast<const qx_obj_type_t*>(rhs)));
        case QX_BINARY_OP_IN: {
            qx_obj_t it = qx_getiter(rhs, nullptr);
            for (qx_obj_t v; (v = qx_iternext(it)) != QX_OBJ_STOP_ITERATION;) {
                if (qx_obj_equal(v, lhs)) {
                    return qx_const_true;
                }
            }
            return qx_const_false;
        }
        default: break;
    }
    if (qx_obj_is_small_int(lhs) && qx_obj_is_small_int(rhs)) {
        qx_obj_t r = int_binary(op, QX_OBJ_SMALL_INT_VALUE(lhs), QX_OBJ_SMALL_INT_VALUE(rhs));
        if (r != QX_OBJ_NULL) {
            return r;
        }
    }
    if (op == QX_BINARY_OP_ADD && is_str(lhs) && is_str(rhs)) {
        size_t la, lb;
        const char* da = str_data(lhs, &la);
        const char* db = str_data(rhs, &lb);
        char buf[256];
        snprintf(buf, sizeof buf, "%.*s%.*s", static_cast<int>(la), da, static_cast<int>(lb), db);
        return new_str(buf, strlen(buf));
    }
    const qx_obj_type_t* t = qx_obj_get_type(lhs);
    if (qx_obj_is_obj(lhs) && QX_OBJ_TYPE_HAS_SLOT(t, binary_op)) {
        qx_obj_t r = QX_OBJ_TYPE_GET_SLOT(t, binary_op)(op, lhs, rhs);
        if (r != QX_OBJ_NULL) {
            return r;
        }
    }
    stub_raise(&qx_type_TypeError, "unsupported types for binary operation");
}

qx_obj_t qx_unary_op(qx_unary_op_t op, qx_obj_t arg) {
    if (op == QX_UNARY_OP_NOT) {
        return qx_obj_new_bool(!qx_obj_is_true(arg));
    }
    if (op == QX_UNARY_OP_BOOL) {
        return qx_obj_new_bool(qx_obj_is_true(arg));
    }
    if (qx_obj_is_small_int(arg)) {
        qx_int_t v = QX_OBJ_SMALL_INT_VALUE(arg);
        switch (op) {
            case QX_UNARY_OP_POSITIVE:
            case QX_UNARY_OP_HASH: return arg;
            case QX_UNARY_OP_NEGATIVE: return qx_obj_new_int_from_ll(-static_cast<long long>(v));
            case QX_UNARY_OP_INVERT: return QX_OBJ_NEW_SMALL_INT(~v);
            default: break;
        }
    }
    if (op == QX_UNARY_OP_HASH && (qx_obj_is_qstr(arg) || qx_obj_is_immediate_obj(arg))) {
        return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(qx_obj_word(arg) >> 4));
    }
    const qx_obj_type_t* t = qx_obj_get_type(arg);
    if (qx_obj_is_obj(arg) && QX_OBJ_TYPE_HAS_SLOT(t, unary_op)) {
        qx_obj_t r = QX_OBJ_TYPE_GET_SLOT(t, unary_op)(op, arg);
        if (r != QX_OBJ_NULL) {
            return r;
        }
    }
    if (op == QX_UNARY_OP_HASH) {
        return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(qx_obj_word(arg) >> 2));
    }
    stub_raise(&qx_type_TypeError, "unsupported type for unary operation");
}

// ---- names

static qx_map_t* globals_map() {
    return qx_obj_dict_get_map(QX_STATE_THREAD(dict_globals));
}

qx_obj_t qx_load_global(qstr qst) {
    qx_map_elem_t* e = qx_map_lookup(globals_map(), QX_OBJ_NEW_QSTR(qst), QX_MAP_LOOKUP);
    if (e != nullptr) {
        return e->value;
    }
    qx_obj_t b = stub_builtin(qstr_str(qst));
    if (b == QX_OBJ_NULL) {
        char buf[96];
        snprintf(buf, sizeof buf, "name '%s' isn't defined", qstr_str(qst));
        stub_raise(&qx_type_NameError, buf);
    }
    return b;
}
qx_obj_t qx_load_name(qstr qst) {
    if (QX_STATE_THREAD(dict_locals) != QX_STATE_THREAD(dict_globals)) {
        qx_map_elem_t* e = qx_map_lookup(qx_obj_dict_get_map(QX_STATE_THREAD(dict_locals)), QX_OBJ_NEW_QSTR(qst),
                                         QX_MAP_LOOKUP);
        if (e != nullptr) {
            return e->value;
        }
    }
    return qx_load_global(qst);
}
void qx_store_global(qstr qst, qx_obj_t obj) {
    qx_obj_dict_store(QX_STATE_THREAD(dict_globals), QX_OBJ_NEW_QSTR(qst), obj);
}
void qx_store_name(qstr qst, qx_obj_t obj) {
    qx_obj_dict_store(QX_STATE_THREAD(dict_locals), QX_OBJ_NEW_QSTR(qst), obj);
}
void qx_delete_global(qstr qst) {
    qx_obj_dict_delete(QX_STATE_THREAD(dict_globals), QX_OBJ_NEW_QSTR(qst));
}
void qx_delete_name(qstr qst) {
    qx_obj_dict_delete(QX_STATE_THREAD(dict_locals), QX_OBJ_NEW_QSTR(qst));
}
qx_obj_t qx_load_build_class() {
    stub_raise(&qx_type_NotImplementedError, "classes");
}

// ---- attributes

void qx_load_method_maybe(qx_obj_t base, qstr attr, qx_obj_t* dest) {
    dest[0] = dest[1] = QX_OBJ_NULL;
    const qx_obj_type_t* t = qx_obj_get_type(base);
    if (QX_OBJ_TYPE_HAS_SLOT(t, attr)) {
        QX_OBJ_TYPE_GET_SLOT(t, attr)(base, attr, dest);
        if (dest[1] != QX_OBJ_SENTINEL) {
            return;
        }
        dest[1] = QX_OBJ_NULL;
    }
    if (!QX_OBJ_TYPE_HAS_SLOT(t, locals_dict)) {
        return;
    }
    auto* locals = const_cast<qx_obj_dict_t*>(QX_OBJ_TYPE_GET_SLOT(t, locals_dict));
    qx_map_elem_t* e = qx_map_lookup(&locals->map, QX_OBJ_NEW_QSTR(attr), QX_MAP_LOOKUP);
    if (e == nullptr) {
        return;
    }
    qx_obj_t member = e->value;
    dest[0] = member;
    if (qx_obj_is_obj(member) && (qx_obj_get_type(member)->flags & QX_TYPE_FLAG_BINDS_SELF) != 0) {
        dest[1] = base;
    }
}
void qx_load_method(qx_obj_t base, qstr attr, qx_obj_t* dest) {
    qx_load_method_maybe(base, attr, dest);
    if (dest[0] == QX_OBJ_NULL) {
        char buf[96];
        snprintf(buf, sizeof buf, "'%s' object has no attribute '%s'", stub_type_name(qx_obj_get_type(base)),
                 qstr_str(attr));
        stub_raise(&qx_type_AttributeError, buf);
    }
}
qx_obj_t qx_load_attr(qx_obj_t base, qstr attr) {
    qx_obj_t dest[2];
    qx_load_method(base, attr, dest);
    return dest[1] == QX_OBJ_NULL ? dest[0] : qx_obj_new_bound_meth(dest[0], dest[1]);
}
void qx_load_super_method(qstr, qx_obj_t*) {
    stub_raise(&qx_type_NotImplementedError, "super");
}
void qx_store_attr(qx_obj_t base, qstr attr, qx_obj_t value) {
    const qx_obj_type_t* t = qx_obj_get_type(base);
    if (QX_OBJ_TYPE_HAS_SLOT(t, attr)) {
        qx_obj_t dest[2] = {QX_OBJ_SENTINEL, value};
        QX_OBJ_TYPE_GET_SLOT(t, attr)(base, attr, dest);
        if (dest[0] == QX_OBJ_NULL) {
            return;
        }
    }
    stub_raise(&qx_type_AttributeError, "can't set attribute");
}

// ---- calls

qx_obj_t qx_call_function_n_kw(qx_obj_t fun, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    const qx_obj_type_t* t = qx_obj_get_type(fun);
    if (!QX_OBJ_TYPE_HAS_SLOT(t, call)) {
        stub_raise(&qx_type_TypeError, "object isn't callable");
    }
    return QX_OBJ_TYPE_GET_SLOT(t, call)(fun, n_args, n_kw, args);
}
qx_obj_t qx_call_function_0(qx_obj_t fun) {
    return qx_call_function_n_kw(fun, 0, 0, nullptr);
}
qx_obj_t qx_call_function_1(qx_obj_t fun, qx_obj_t arg) {
    return qx_call_function_n_kw(fun, 1, 0, &arg);
}
qx_obj_t qx_call_method_n_kw(size_t n_args, size_t n_kw, const qx_obj_t* args) {
    if (args[1] == QX_OBJ_NULL) {
        return qx_call_function_n_kw(args[0], n_args, n_kw, args + 2);
    }
    return qx_call_function_n_kw(args[0], n_args + 1, n_kw, args + 1);
}

// Star arguments: positionals first (into the front of out), then keyword pairs.
qx_obj_t qx_call_method_n_kw_var(bool have_self, size_t n_args_n_kw, const qx_obj_t* args) {
    size_t n_args = n_args_n_kw & 0xff;
    size_t n_kw = (n_args_n_kw >> 8) & 0xff;
    qx_obj_t fun = args[0];
    const qx_obj_t* a = args + (have_self ? 2 : 1);
    qx_uint_t stars = static_cast<qx_uint_t>(QX_OBJ_SMALL_INT_VALUE(a[n_args + 2 * n_kw]));
    qx_obj_t pos = qx_obj_new_list(0, nullptr);
    if (have_self) {
        qx_obj_list_append(pos, args[1]);
    }
    for (size_t i = 0; i < n_args; ++i) {
        if ((stars >> i) & 1) {
            qx_obj_t it = qx_getiter(a[i], nullptr);
            for (qx_obj_t v; (v = qx_iternext(it)) != QX_OBJ_STOP_ITERATION;) {
                qx_obj_list_append(pos, v);
            }
        } else {
            qx_obj_list_append(pos, a[i]);
        }
    }
    qx_obj_t kw = qx_obj_new_list(0, nullptr);
    for (size_t i = 0; i < n_kw; ++i) {
        qx_obj_t name = a[n_args + 2 * i];
        qx_obj_t value = a[n_args + 2 * i + 1];
        if (name != QX_OBJ_NULL) {
            qx_obj_list_append(kw, name);
            qx_obj_list_append(kw, value);
            continue;
        }
        qx_map_t* map = qx_obj_dict_get_map(value);
        for (size_t k = 0; k < map->alloc; ++k) {
            if (qx_map_slot_is_filled(map, k)) {
                qx_obj_list_append(kw, map->table[k].key);
                qx_obj_list_append(kw, map->table[k].value);
            }
        }
    }
    size_t np, nk;
    qx_obj_t* pi;
    qx_obj_t* ki;
    qx_obj_list_get(pos, &np, &pi);
    qx_obj_list_get(kw, &nk, &ki);
    qx_obj_t* all = m_new<qx_obj_t>(np + nk + 1);
    memcpy(all, pi, np * sizeof(qx_obj_t));
    memcpy(all + np, ki, nk * sizeof(qx_obj_t));
    return qx_call_function_n_kw(fun, np, nk / 2, all);
}

// ---- iteration

qx_obj_t qx_getiter(qx_obj_t o, qx_obj_iter_buf_t* buf) {
    const qx_obj_type_t* t = qx_obj_get_type(o);
    if (t->flags & QX_TYPE_FLAG_ITER_IS_ITERNEXT) {
        return o;
    }
    if (QX_OBJ_TYPE_HAS_SLOT(t, iter)) {
        if (buf == nullptr) {
            buf = m_new<qx_obj_iter_buf_t>(1);
        }
        return qx_obj_type_slots(t)[t->slot_index[QX_SLOT_iter] - 1].getiter(o, buf);
    }
    stub_raise(&qx_type_TypeError, "object isn't iterable");
}

qx_obj_t qx_iternext_allow_raise(qx_obj_t it) {
    const qx_obj_type_t* t = qx_obj_get_type(it);
    if (t->flags & QX_TYPE_FLAG_ITER_IS_ITERNEXT) {
        return qx_obj_type_slots(t)[t->slot_index[QX_SLOT_iter] - 1].iternext(it);
    }
    stub_raise(&qx_type_TypeError, "object isn't an iterator");
}

qx_obj_t qx_iternext(qx_obj_t it) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qx_obj_t v = qx_iternext_allow_raise(it);
        nlr_pop();
        return v;
    }
    if (qx_obj_exception_match(nlr.ret_val, &qx_type_StopIteration)) {
        QX_STATE_THREAD(stop_iteration_arg) = qx_obj_exception_get_value(nlr.ret_val);
        return QX_OBJ_STOP_ITERATION;
    }
    nlr_jump(nlr.ret_val);
}

qx_vm_return_kind_t qx_resume(qx_obj_t self, qx_obj_t send_value, qx_obj_t throw_value, qx_obj_t* ret) {
    const qx_obj_type_t* t = qx_obj_get_type(self);
    if (t == &qx_type_gen_instance || t == &qx_type_coro_instance) {
        return qx_obj_gen_resume(self, send_value, throw_value, ret);
    }
    if (throw_value != QX_OBJ_NULL) {
        *ret = qx_make_raise_obj(throw_value);
        return QX_VM_RETURN_EXCEPTION;
    }
    QX_STATE_THREAD(stop_iteration_arg) = QX_OBJ_NULL;
    qx_obj_t v = qx_iternext(self);
    if (v != QX_OBJ_STOP_ITERATION) {
        *ret = v;
        return QX_VM_RETURN_YIELD;
    }
    *ret = or_none(QX_STATE_THREAD(stop_iteration_arg));
    return QX_VM_RETURN_NORMAL;
}

static void unpack_check(size_t len, size_t n, bool exact) {
    char buf[64];
    if (len < n) {
        snprintf(buf, sizeof buf, "need more than %u values to unpack", static_cast<unsigned>(len));
        stub_raise(&qx_type_ValueError, buf);
    }
    if (exact && len > n) {
        snprintf(buf, sizeof buf, "too many values to unpack (expected %u)", static_cast<unsigned>(n));
        stub_raise(&qx_type_ValueError, buf);
    }
}
void qx_unpack_sequence(qx_obj_t seq, size_t n, qx_obj_t* items) {
    size_t len;
    qx_obj_t* src;
    qx_obj_get_array(seq, &len, &src);
    unpack_check(len, n, true);
    for (size_t i = 0; i < n; ++i) {
        items[i] = src[n - 1 - i];
    }
}
void qx_unpack_ex(qx_obj_t seq, size_t num, qx_obj_t* items) {
    size_t left = num & 0xff, right = num >> 8;
    size_t len;
    qx_obj_t* src;
    qx_obj_get_array(seq, &len, &src);
    unpack_check(len, left + right, false);
    for (size_t i = 0; i < right; ++i) {
        items[i] = src[len - 1 - i];
    }
    items[right] = qx_obj_new_list(len - left - right, src + left);
    for (size_t i = 0; i < left; ++i) {
        items[right + 1 + i] = src[left - 1 - i];
    }
}

// ---- import and the pending exception

qx_obj_t qx_import_name(qstr, qx_obj_t, qx_obj_t) {
    stub_raise(&qx_type_ImportError, "no modules here");
}
qx_obj_t qx_import_from(qx_obj_t, qstr) {
    stub_raise(&qx_type_ImportError, "no modules here");
}
void qx_import_all(qx_obj_t) {
    stub_raise(&qx_type_ImportError, "no modules here");
}

void qx_handle_pending(qx_handle_pending_behaviour_t behaviour) {
    if (behaviour == QX_HANDLE_PENDING_CALLBACKS_ONLY) {
        return;
    }
    qx_obj_t exc = QX_STATE_THREAD(qx_pending_exception).exchange(QX_OBJ_NULL);
    if (exc != QX_OBJ_NULL && behaviour == QX_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS) {
        nlr_raise(exc);
    }
}
