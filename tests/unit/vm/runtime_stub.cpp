/*
 * Stand-ins for the runtime layers the virtual machine calls that other
 * branches are still building: the object protocols (truth, printing,
 * equality, subscripts), small-int operators, tuple iteration and indexing,
 * name and attribute look-up with method binding, calls with star arguments,
 * iteration and resume, and unpacking. Exceptions, str, tuples and the
 * pending-exception slot are the real ones. Just enough Python for the
 * VM's programs; anything else raises TypeError so that a test notices.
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
#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/objtuple.h"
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

// Implements the object protocols the virtual machine calls, for the few types the tests need. An
// operation usually handles small ints, strings and tuples itself, then tries the slot of the
// object's type, and raises through stub_raise when the slot is absent or answers null. Names are
// resolved through the thread's dict_globals and dict_locals. Attribute loads fill a pair of
// function and self, which the call helpers turn into an argument array. Iteration ends with
// QX_OBJ_STOP_ITERATION, and the value of a StopIteration travels to qx_resume in
// stop_iteration_arg.
static const char* str_data(qx_obj_t o, size_t* len) {
    return qx_obj_str_get_data(o, len);
}

static bool is_str(qx_obj_t o) {
    return qx_obj_get_type(o) == &qx_type_str;
}

// ---- basic types

static void type_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    qx_printf(print, "<class '%s'>", stub_type_name(static_cast<const qx_obj_type_t*>(o)));
}
// Calling a type object builds an instance through its make_new slot, so a type without that slot
// can't be instantiated by a program.
static qx_obj_t type_call(qx_obj_t self, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    auto* t = static_cast<const qx_obj_type_t*>(self);
    if (!QX_OBJ_TYPE_HAS_SLOT(t, make_new)) {
        stub_raise(&qx_type_TypeError, "can't instantiate");
    }
    return QX_OBJ_TYPE_GET_SLOT(t, make_new)(t, n_args, n_kw, args);
}
static void type_attr(qx_obj_t self, qstr attr, qx_obj_t* dest) {
    // A null dest[0] marks a load. qx_store_attr puts the sentinel there instead, so a store
    // leaves dest untouched and ends in AttributeError, as does a load of any name but __name__,
    // which leaves dest[0] null.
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

// Shared by NoneType and bool, so a value that is neither None nor True can only be False.
static void const_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    qx_print_str(print, o == qx_const_none ? "None" : o == qx_const_true ? "True" : "False");
}
QX_DEFINE_CONST_OBJ_TYPE(qx_type_NoneType, QX_QSTR_NoneType, 0, QX_SLOT(print, const_print));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_bool, QX_QSTR_bool, 0, QX_SLOT(print, const_print));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_float, QX_QSTR_float, 0);

// ---- iterating and indexing tuples (the minimal tuple type has no slots for them)

struct tuple_it_t {
    qx_obj_base_t base;
    qx_obj_t tuple;
    // Index of the next item to hand out. It stops at the tuple's length, so further calls after
    // the end report the end again.
    size_t cur;
};
static qx_obj_t tuple_it_iternext(qx_obj_t self) {
    auto* it = static_cast<tuple_it_t*>(self);
    size_t n;
    qx_obj_t* items;
    qx_obj_tuple_get(it->tuple, &n, &items);
    return it->cur < n ? items[it->cur++] : QX_OBJ_STOP_ITERATION;
}
// The flag says that the iter slot holds the iternext function itself: qx_getiter then returns the
// iterator unchanged, and qx_iternext_allow_raise calls the slot to get the next item.
QX_DEFINE_CONST_OBJ_TYPE(stub_type_tuple_it, QX_QSTR_iterator, QX_TYPE_FLAG_ITER_IS_ITERNEXT,
                         QX_SLOT_ITER_ITERNEXT(tuple_it_iternext));
static qx_obj_t tuple_getiter(qx_obj_t self, qx_obj_iter_buf_t* buf) {
    // The iterator is built in place in the buffer passed in, so it must fit there and is usable
    // only as long as that buffer lives.
    static_assert(sizeof(tuple_it_t) <= sizeof(qx_obj_iter_buf_t));
    auto* it = reinterpret_cast<tuple_it_t*>(buf);
    it->base.type = &stub_type_tuple_it;
    it->tuple = self;
    it->cur = 0;
    return it;
}
static qx_obj_t tuple_subscr(qx_obj_t self, qx_obj_t index) {
    size_t n;
    qx_obj_t* items;
    qx_obj_tuple_get(self, &n, &items);
    // For a tuple of three, t[-1] reads items[2] and t[3] raises IndexError before the array is
    // touched.
    return items[qx_get_index(&qx_type_tuple, n, index, false)];
}

// ---- sequences and exceptions over the real tuple and exception layers

static qx_obj_t or_none(qx_obj_t o) {
    // Null means "no value" inside the interpreter and isn't an object a program may see, so a
    // result without a value becomes None.
    return o == QX_OBJ_NULL ? qx_const_none : o;
}

void qx_obj_get_array(qx_obj_t o, size_t* len, qx_obj_t** items) {
    if (qx_obj_is_type(o, &qx_type_tuple)) {
        qx_obj_tuple_get(o, len, items);
        return;
    }
    if (qx_obj_is_type(o, &qx_type_list)) {
        qx_obj_list_get(o, len, items);
        return;
    }
    // Sequence unpacking goes through here too, so its right-hand side has to be a tuple or a
    // list; a generator or a string ends in this TypeError.
    stub_raise(&qx_type_TypeError, "not a sequence");
}

// Searched by pointer in stub_type_name and by text in stub_type_by_name, so an exception type has
// to be listed here to be found by name.
static const struct {
    const qx_obj_type_t* type;
    const char* name;
} type_names[] = {
    {&qx_type_BaseException, "BaseException"},
    {&qx_type_Exception, "Exception"},
    {&qx_type_KeyboardInterrupt, "KeyboardInterrupt"},
    {&qx_type_GeneratorExit, "GeneratorExit"},
    {&qx_type_SystemExit, "SystemExit"},
    {&qx_type_ReloadException, "ReloadException"},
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
};

const char* stub_type_name(const qx_obj_type_t* t) {
    for (const auto& e : type_names) {
        if (e.type == t) {
            return e.name;
        }
    }
    // Types outside the table, such as int or list, go by the qstr stored in the type.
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

// Doesn't return: nlr_raise jumps to the innermost nlr_push. That is why callers have no return
// statement after it, even in functions that answer a value.
void stub_raise(const qx_obj_type_t* type, const char* text) {
    nlr_raise(qx_obj_new_exception_arg1(type, qx_obj_new_str(text, strlen(text))));
}

qx_obj_t qx_make_raise_obj(qx_obj_t o) {
    // A class, as in "raise ValueError", is instantiated without arguments first, so that the next
    // test finds an instance.
    if (qx_obj_is_exception_type(o)) {
        o = qx_obj_new_exception(static_cast<const qx_obj_type_t*>(o));
    }
    if (qx_obj_is_exception_instance(o)) {
        return o;
    }
    // The TypeError is returned, not raised, so the caller gets an exception object to raise
    // whatever it passed in.
    return qx_obj_new_exception_arg1(&qx_type_TypeError, QX_OBJ_NEW_QSTR(qstr_from_str("exceptions must derive from BaseException")));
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
    // None, False and True are single objects, so comparing references is enough.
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
        size_t n;
        qx_obj_t* items;
        qx_obj_tuple_get(o, &n, &items);
        return n != 0;
    }
    const qx_obj_type_t* t = qx_obj_get_type(o);
    if (QX_OBJ_TYPE_HAS_SLOT(t, unary_op)) {
        qx_obj_t r = QX_OBJ_TYPE_GET_SLOT(t, unary_op)(QX_UNARY_OP_BOOL, o);
        // A null answer means the type has no notion of truth. The object then counts as true,
        // just like one whose type has no unary_op slot.
        if (r != QX_OBJ_NULL) {
            return r == qx_const_true;
        }
    }
    return true;
}

bool qx_obj_equal(qx_obj_t a, qx_obj_t b) {
    // Small ints carry their value in the reference, so this test also settles them: equal ones
    // match here, and different ones fall through to false.
    if (a == b) {
        return true;
    }
    if (is_str(a) && is_str(b)) {
        size_t la, lb;
        const char* da = str_data(a, &la);
        const char* db = str_data(b, &lb);
        // The same text can exist under two references, so the contents decide. Lengths are
        // compared first, which keeps memcmp within both strings.
        return la == lb && memcmp(da, db, la) == 0;
    }
    if (qx_obj_is_type(a, &qx_type_tuple) && qx_obj_is_type(b, &qx_type_tuple)) {
        size_t na, nb;
        qx_obj_t *ia, *ib;
        qx_obj_tuple_get(a, &na, &ia);
        qx_obj_tuple_get(b, &nb, &ib);
        if (na != nb) {
            return false;
        }
        for (size_t i = 0; i < na; ++i) {
            // Items are compared by the same rules, so nested tuples work; the lengths are known
            // to match here, and two empty tuples are equal.
            if (!qx_obj_equal(ia[i], ib[i])) {
                return false;
            }
        }
        return true;
    }
    const qx_obj_type_t* t = qx_obj_get_type(a);
    // Only the left operand's type is asked. A null answer means it can't compare with b, which
    // makes the two unequal rather than raising.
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
    // The sentinel as value marks a load. A store or delete on a tuple skips this branch, goes on
    // to the slot test and ends in the TypeError below.
    if (t == &qx_type_tuple && value == QX_OBJ_SENTINEL) {
        return tuple_subscr(base, index);
    }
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
    // There are no big integers here: a result outside the small-int range raises OverflowError,
    // so a test program can't go on with a wrapped number.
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
        // C++ leaves a shift by 64 or more bits undefined, so large counts are capped at 63, which
        // already leaves just the sign: 5 >> 100 gives 0 and -5 >> 100 gives -1.
        case QX_BINARY_OP_RSHIFT: r = a >> (b < 63 ? b : 63); break;
        case QX_BINARY_OP_FLOOR_DIVIDE:
        case QX_BINARY_OP_MODULO:
            // Tested before dividing, since an integer division by zero is undefined in C++ and
            // Python expects an exception.
            if (b == 0) {
                stub_raise(&qx_type_ZeroDivisionError, "division by zero");
            }
            // C++ division truncates towards zero and Python's rounds down, so one is taken off
            // when there is a remainder and the signs differ. For -7 // 2, the quotient -3 with
            // remainder -1 becomes -4, and the modulo below gives -7 - (-4 * 2) = 1.
            r = a / b - ((a % b != 0 && ((a < 0) != (b < 0))) ? 1 : 0);
            if (op == QX_BINARY_OP_MODULO) {
                r = a - r * b;
            }
            break;
        case QX_BINARY_OP_POWER:
            r = 1;
            // 2 ** 3 takes r through 1, 2, 4 and 8. The loop stops early once r is outside the
            // small-int range, and the conversion at the end then raises OverflowError.
            for (long long i = 0; i < b && QX_SMALL_INT_FITS(r); ++i) {
                r *= a;
            }
            break;
        // Null rather than an exception: qx_binary_op goes on to its remaining cases and raises
        // its own TypeError if none applies.
        default: return QX_OBJ_NULL;
    }
    return qx_obj_new_int_from_ll(r);
}

qx_obj_t qx_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    // An in-place operator becomes its plain one by a fixed offset, which holds only while both
    // groups keep the same order in the enum. The code below, including the types' binary_op
    // slots, therefore gets the plain operator.
    if (op >= QX_BINARY_OP_INPLACE_OR && op <= QX_BINARY_OP_INPLACE_POWER) {
        op = static_cast<qx_binary_op_t>(op + QX_BINARY_OP_INPLACE_TO_PLAIN);
    }
    switch (op) {
        case QX_BINARY_OP_IS: return qx_obj_new_bool(lhs == rhs);
        case QX_BINARY_OP_EQUAL: return qx_obj_new_bool(qx_obj_equal(lhs, rhs));
        case QX_BINARY_OP_NOT_EQUAL: return qx_obj_new_bool(!qx_obj_equal(lhs, rhs));
        case QX_BINARY_OP_EXCEPTION_MATCH:
            // "except (A, B)" passes a tuple as rhs: one matching class is enough, and an empty
            // tuple matches nothing.
            if (qx_obj_is_type(rhs, &qx_type_tuple)) {
                size_t n;
                qx_obj_t* items;
                qx_obj_tuple_get(rhs, &n, &items);
                for (size_t i = 0; i < n; ++i) {
                    if (qx_obj_exception_match(lhs, static_cast<const qx_obj_type_t*>(items[i]))) {
                        return qx_const_true;
                    }
                }
                return qx_const_false;
            }
            return qx_obj_new_bool(qx_obj_exception_match(lhs, static_cast<const qx_obj_type_t*>(rhs)));
        case QX_BINARY_OP_IN: {
            // The container is rhs and the item looked for is lhs. The search stops at the first
            // equal item, so a generator on the right is consumed only up to there.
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
        // Equality and identity were answered above, so the arithmetic and ordering operators are
        // what is left. A null result falls through to the TypeError at the end.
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
        return qx_obj_new_str(buf, strlen(buf));
    }
    const qx_obj_type_t* t = qx_obj_get_type(lhs);
    // Only the left operand's slot is tried and there is no reflected attempt, so 2 * [1] raises
    // TypeError here whatever the list type supports.
    if (qx_obj_is_obj(lhs) && QX_OBJ_TYPE_HAS_SLOT(t, binary_op)) {
        qx_obj_t r = QX_OBJ_TYPE_GET_SLOT(t, binary_op)(op, lhs, rhs);
        if (r != QX_OBJ_NULL) {
            return r;
        }
    }
    stub_raise(&qx_type_TypeError, "unsupported types for binary operation");
}

qx_obj_t qx_unary_op(qx_unary_op_t op, qx_obj_t arg) {
    // Truth is defined for each object by qx_obj_is_true, so "not" works without the type's help
    // and is settled before the slot is tried.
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
            // Widened before negating, because the most negative small int has no positive
            // counterpart in range; the conversion then raises OverflowError for it.
            case QX_UNARY_OP_NEGATIVE: return qx_obj_new_int_from_ll(-static_cast<long long>(v));
            // Needs no range check: inverting the bits maps the largest small int to the smallest
            // and back, so the result always fits.
            case QX_UNARY_OP_INVERT: return QX_OBJ_NEW_SMALL_INT(~v);
            default: break;
        }
    }
    // Interned strings and immediate objects are encoded in the reference and have no object in
    // memory to ask, so their hash is taken from the word itself.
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
    // An object whose type gives no hash is hashed by its address, which goes with comparing by
    // identity.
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
    // Builtins come second, so a global of the same name hides one. Null from here means the name
    // is unknown everywhere.
    qx_obj_t b = stub_builtin(qstr_str(qst));
    if (b == QX_OBJ_NULL) {
        char buf[96];
        snprintf(buf, sizeof buf, "name '%s' isn't defined", qstr_str(qst));
        stub_raise(&qx_type_NameError, buf);
    }
    return b;
}
qx_obj_t qx_load_name(qstr qst) {
    // At module level both point to the same dict, and searching the locals would only repeat the
    // look-up that qx_load_global does.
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
    // dest[0] receives the attribute and dest[1] the self to pass along with it. Both start as
    // null because a null dest[0] tells the attr slot that this is a load, and a dest[0] still
    // null at the end means the attribute wasn't found.
    dest[0] = dest[1] = QX_OBJ_NULL;
    const qx_obj_type_t* t = qx_obj_get_type(base);
    if (QX_OBJ_TYPE_HAS_SLOT(t, attr)) {
        QX_OBJ_TYPE_GET_SLOT(t, attr)(base, attr, dest);
        // A type's attr slot has the last word, found or not, unless it puts the sentinel in
        // dest[1] to ask for the look-up to go on in locals_dict.
        if (dest[1] != QX_OBJ_SENTINEL) {
            return;
        }
        // Cleared so that the sentinel isn't taken for a self when the member found below doesn't
        // bind one.
        dest[1] = QX_OBJ_NULL;
    }
    if (!QX_OBJ_TYPE_HAS_SLOT(t, locals_dict)) {
        return;
    }
    // The look-up takes a non-const map, hence the cast. QX_MAP_LOOKUP only searches, so a
    // constant table isn't written to.
    auto* locals = const_cast<qx_obj_dict_t*>(QX_OBJ_TYPE_GET_SLOT(t, locals_dict));
    qx_map_elem_t* e = qx_map_lookup(&locals->map, QX_OBJ_NEW_QSTR(attr), QX_MAP_LOOKUP);
    if (e == nullptr) {
        return;
    }
    qx_obj_t member = e->value;
    dest[0] = member;
    // Only members whose type is flagged as binding get base as their self; a plain value stored
    // in the dict is returned on its own.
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
    // A method taken as a value has to remember its object, so the pair is packed into a bound
    // method; an attribute without a self is returned as it is.
    return dest[1] == QX_OBJ_NULL ? dest[0] : qx_obj_new_bound_meth(dest[0], dest[1]);
}
void qx_load_super_method(qstr, qx_obj_t*) {
    stub_raise(&qx_type_NotImplementedError, "super");
}
void qx_store_attr(qx_obj_t base, qstr attr, qx_obj_t value) {
    const qx_obj_type_t* t = qx_obj_get_type(base);
    if (QX_OBJ_TYPE_HAS_SLOT(t, attr)) {
        // The sentinel in dest[0] marks a store of dest[1]. The slot reports success by setting
        // dest[0] to null; if it leaves it alone, the AttributeError below follows.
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
    // args holds n_args positionals followed by n_kw pairs of name and value. The other call
    // helpers here all end in this function, so a callable needs nothing but a call slot.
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
    // args is laid out as function, self or null, then the arguments. Without a self the call
    // starts at args + 2. With one, self already stands right before the arguments, so starting at
    // args + 1 and counting one more passes it first without copying: l.append(1) arrives as
    // {append, l, 1} with n_args 1 and calls append with two arguments.
    if (args[1] == QX_OBJ_NULL) {
        return qx_call_function_n_kw(args[0], n_args, n_kw, args + 2);
    }
    return qx_call_function_n_kw(args[0], n_args + 1, n_kw, args + 1);
}

// Star arguments: positionals first (into the front of out), then keyword pairs.
qx_obj_t qx_call_method_n_kw_var(bool have_self, size_t n_args_n_kw, const qx_obj_t* args) {
    // The low byte counts positionals and the next one keyword pairs: 0x0102 means two positionals
    // and one pair.
    size_t n_args = n_args_n_kw & 0xff;
    size_t n_kw = (n_args_n_kw >> 8) & 0xff;
    qx_obj_t fun = args[0];
    const qx_obj_t* a = args + (have_self ? 2 : 1);
    // The word after the last keyword pair is a bit mask in which bit i says that positional i is
    // starred. For f(a, *b) it is 2, so only b is expanded.
    qx_uint_t stars = static_cast<qx_uint_t>(QX_OBJ_SMALL_INT_VALUE(a[n_args + 2 * n_kw]));
    qx_obj_t pos = qx_obj_new_list(0, nullptr);
    // Self goes in before any expansion, so it stays the first argument however many items the
    // stars yield.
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
        // A null name marks a ** argument, whose value is the dict to expand; with a name, the
        // pair is taken over as it stands.
        if (name != QX_OBJ_NULL) {
            qx_obj_list_append(kw, name);
            qx_obj_list_append(kw, value);
            continue;
        }
        qx_map_t* map = qx_obj_dict_get_map(value);
        // Walks the whole table, because filled and empty slots can be mixed. Names already given
        // aren't filtered out: g(1, b=2, **{'b': 3}) passes b twice, and it is the argument
        // binding that raises the TypeError about multiple values.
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
    // kw alternates names and values, so nk counts both and the call gets nk / 2 pairs. The extra
    // element keeps the allocation from having size zero for a call such as f(*()).
    qx_obj_t* all = m_new<qx_obj_t>(np + nk + 1);
    memcpy(all, pi, np * sizeof(qx_obj_t));
    memcpy(all + np, ki, nk * sizeof(qx_obj_t));
    return qx_call_function_n_kw(fun, np, nk / 2, all);
}

// ---- iteration

qx_obj_t qx_getiter(qx_obj_t o, qx_obj_iter_buf_t* buf) {
    const qx_obj_type_t* t = qx_obj_get_type(o);
    // An iterator is its own iterator. This has to be tested first, since its iter slot holds
    // iternext and must not be called as a getiter below.
    if (t->flags & QX_TYPE_FLAG_ITER_IS_ITERNEXT) {
        return o;
    }
    if (t == &qx_type_tuple) {
        // Callers without a buffer of their own, such as the "in" operator and star arguments, get
        // one from the heap.
        return tuple_getiter(o, buf != nullptr ? buf : m_new<qx_obj_iter_buf_t>(1));
    }
    if (QX_OBJ_TYPE_HAS_SLOT(t, iter)) {
        if (buf == nullptr) {
            buf = m_new<qx_obj_iter_buf_t>(1);
        }
        // Slot indexes count from one, hence the minus one. The entry can hold either a getiter or
        // an iternext, and the flag tested above has ruled out the latter.
        return qx_obj_type_slots(t)[t->slot_index[QX_SLOT_iter] - 1].getiter(o, buf);
    }
    stub_raise(&qx_type_TypeError, "object isn't iterable");
}

// The end of the iteration can come back in two ways, as the returned sentinel or as a raised
// StopIteration; callers that want only the sentinel use qx_iternext.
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
        // Must happen before returning: the nlr buffer lives in this stack frame, and a later
        // raise would otherwise jump into a frame that is gone. After a raise the jump has already
        // removed it.
        nlr_pop();
        return v;
    }
    if (qx_obj_exception_match(nlr.ret_val, &qx_type_StopIteration)) {
        // The value of the StopIteration is kept aside, since the sentinel can't carry it;
        // qx_resume reads it as the iterator's final result.
        QX_STATE_THREAD(stop_iteration_arg) = qx_obj_exception_get_value(nlr.ret_val);
        return QX_OBJ_STOP_ITERATION;
    }
    // Any other exception goes on to the next outer handler.
    nlr_jump(nlr.ret_val);
}

qx_vm_return_kind_t qx_resume(qx_obj_t self, qx_obj_t send_value, qx_obj_t throw_value, qx_obj_t* ret) {
    const qx_obj_type_t* t = qx_obj_get_type(self);
    // Generators and coroutines take sent and thrown values at their paused yield. What follows
    // imitates that for plain iterators, which ignore send_value.
    if (t == &qx_type_gen_instance || t == &qx_type_coro_instance) {
        return qx_obj_gen_resume(self, send_value, throw_value, ret);
    }
    // A plain iterator has no paused body to raise in, so the thrown value comes straight back as
    // the exception. It is returned through ret and not raised here, and the iterator isn't
    // advanced.
    if (throw_value != QX_OBJ_NULL) {
        *ret = qx_make_raise_obj(throw_value);
        return QX_VM_RETURN_EXCEPTION;
    }
    // An iterator that ends by returning the sentinel doesn't set this slot, so without clearing
    // it the value of an earlier StopIteration would be reported as this one's result.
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
    // The message names how many values there are, not how many are wanted: "a, b = (1,)" says
    // more than 1 are needed. exact is false for a starred target, which takes up any surplus.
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
        // Filled back to front: a, b, c = (1, 2, 3) gives items 3, 2, 1. The first value thus ends
        // up on top of the VM's stack, where the first target picks it up.
        items[i] = src[n - 1 - i];
    }
}
void qx_unpack_ex(qx_obj_t seq, size_t num, qx_obj_t* items) {
    // The low byte counts the targets before the star, the bits above it those after. For a, *b, c
    // = (1, 2, 3, 4) both are 1, and items becomes 4, [2, 3], 1, again with the first target's
    // value last.
    size_t left = num & 0xff, right = num >> 8;
    size_t len;
    qx_obj_t* src;
    qx_obj_get_array(seq, &len, &src);
    unpack_check(len, left + right, false);
    for (size_t i = 0; i < right; ++i) {
        items[i] = src[len - 1 - i];
    }
    // The subtraction can't wrap, because unpack_check has made sure that len is at least left +
    // right. When they are equal, the starred target gets an empty list.
    items[right] = qx_obj_new_list(len - left - right, src + left);
    for (size_t i = 0; i < left; ++i) {
        items[right + 1 + i] = src[left - 1 - i];
    }
}

// ---- import

qx_obj_t qx_import_name(qstr, qx_obj_t, qx_obj_t) {
    stub_raise(&qx_type_ImportError, "no modules here");
}
qx_obj_t qx_import_from(qx_obj_t, qstr) {
    stub_raise(&qx_type_ImportError, "no modules here");
}
void qx_import_all(qx_obj_t) {
    stub_raise(&qx_type_ImportError, "no modules here");
}


const char* qx_common_errno_to_str(qx_obj_t, char*, size_t) {
    return nullptr;
}

// The buffer protocol through the type's slot; complex numbers are not reached from these tests.
bool qx_get_buffer(qx_obj_t o, qx_buffer_info_t* info, qx_uint_t flags) {
    const qx_obj_type_t* t = qx_obj_get_type(o);
    // The slot answers zero on success. Only the read and write bits are passed to it; the raise
    // flag is dealt with here.
    if (QX_OBJ_TYPE_HAS_SLOT(t, buffer) && QX_OBJ_TYPE_GET_SLOT(t, buffer)(o, info, flags & QX_BUFFER_RW) == 0) {
        return true;
    }
    if (flags & QX_BUFFER_RAISE_IF_UNSUPPORTED) {
        qx_raise_TypeError(nullptr);
    }
    return false;
}
void qx_get_buffer_raise(qx_obj_t o, qx_buffer_info_t* info, qx_uint_t flags) {
    // Nothing needs checking afterwards: with the flag added, a failure raises instead of
    // answering false, so a return means that info was filled in.
    qx_get_buffer(o, info, flags | QX_BUFFER_RAISE_IF_UNSUPPORTED);
}
bool qx_obj_get_complex_maybe(qx_obj_t, qx_float_t*, qx_float_t*) {
    abort();
}
void qx_obj_get_complex(qx_obj_t, qx_float_t*, qx_float_t*) {
    abort();
}

// The string methods, formatting and bytearray are not reached from these
// tests: stand-ins keep their layers (and the number types they print) out of
// the link, so the number stand-ins above stay the only ones.
const qx_rom_map_elem_t no_string_methods[1] = {{QX_ROM_NULL, QX_ROM_NULL}};
// constinit makes the compiler reject any run-time initialisation, so other static objects can
// refer to this dict whatever the order in which files are initialised.
constinit const qx_obj_dict_t qx_obj_str_locals_dict = {{&qx_type_dict}, qx_const_map(no_string_methods)};
constinit const qx_obj_dict_t qx_obj_bytes_locals_dict = {{&qx_type_dict}, qx_const_map(no_string_methods)};
QX_DEFINE_CONST_OBJ_TYPE(qx_type_bytearray, QX_QSTR_bytearray, 0);
qx_obj_t qx_obj_str_modulo(qx_obj_t, qx_obj_t) {
    abort();
}
qx_obj_t qx_obj_new_bytearray(size_t, const void*) {
    abort();
}
