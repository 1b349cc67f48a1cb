// Stand-ins for the layers the typed buffers, the deque and the in-memory
// streams call that are not in this tree yet: the runtime's operator,
// iteration and call dispatch, the generic object operations, exceptions,
// tuples, ints beyond 31 bits, floats, str and bytes, the buffer look-up and
// the stream methods. They follow the runtime's rules closely enough for these
// tests; messages they raise themselves are plain texts.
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
#include "py/objarray.h"
#include "py/objarray_deps.h"
#include "types_fixture.h"
#include "zephyr/rtos_errno.h"

// The board around the heap.
void* port_malloc(size_t size, bool) { return aligned_alloc(16, (size + 15) & ~size_t{15}); }
// Blocks from aligned_alloc are released with plain free.
void port_free(void* p) { free(p); }
size_t port_heap_get_largest_free_size() { return 0; }
size_t gc_get_max_new_split() { return 0; }
// A collection over the registers, the machine stack, the state record and the tests' roots.
void gc_collect() {
    // Start, mark, end is a fixed order: whatever has not been reached from a root by
    // gc_collect_end counts as garbage. An object held only in a place not scanned here, such as
    // an ordinary static variable, is lost.
    gc_collect_start();
    gc_helper_collect_regs_and_stack();
    // The length is counted in pointers, not bytes, hence the division.
    gc_collect_root(test_roots, sizeof test_roots / sizeof test_roots[0]);
    gc_collect_end();
}
void reset_cpu() { abort(); }
void port_idle_until_interrupt() { abort(); }
uint32_t port_get_saved_word() { return 0; }
void port_set_saved_word(uint32_t) {}
void printk(const char*, ...) {}

// Exceptions: a type and the formatted message.
struct stub_exc_t {
    // The base must come first, because the runtime reads the type through a pointer to the whole
    // object.
    qx_obj_base_t base;
    char text[200];
};

// Prints the bare message whatever the print kind, without the type's name.
static void exc_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    qx_print_str(print, static_cast<stub_exc_t*>(o)->text);
}
// These types have no parent slot, so there is no exception hierarchy: a test has to name the
// exact type that was raised.
#define STUB_EXC(name) QX_DEFINE_CONST_OBJ_TYPE(qx_type_##name, QX_QSTR_##name, 0, QX_SLOT(print, exc_print))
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
STUB_EXC(OSError);

// Exceptions live in static storage, so raising one, a MemoryError included, takes nothing from
// the heap under test. The ninth raise overwrites the first, so a message has to be read before
// eight more have followed.
static stub_exc_t exc_ring[8];
static size_t exc_next;

// Print callback that adds a piece to the message and cuts it to fit. With 195 characters held,
// room is 4, so a 10-character piece adds its first 4 and the rest is dropped without an error.
static void append_text(void* data, const char* s, size_t n) {
    auto* e = static_cast<stub_exc_t*>(data);
    size_t have = strlen(e->text);
    size_t room = sizeof e->text - 1 - have;
    size_t k = n < room ? n : room;
    memcpy(e->text + have, s, k);
    // The terminator is renewed on each call, since the next call finds its place with strlen.
    e->text[have + k] = 0;
}

// Claims the next ring slot and clears its text. Clearing matters because append_text adds to
// whatever is there, and a reused slot still holds its old message.
static stub_exc_t* new_exc(const qx_obj_type_t* type) {
    stub_exc_t* e = &exc_ring[exc_next++ % 8];
    e->base.type = type;
    e->text[0] = 0;
    return e;
}

// Formats a plain C string into a fresh exception and jumps to the nearest handler; control does
// not come back. The jump unwinds no C++ frames, so a caller's destructors do not run.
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

// Counterpart of raise_vtext for the runtime's own messages, whose ROM text type needs qx_vcprintf
// instead of qx_vprintf. A null format raises with an empty message.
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
void qx_raise_IndexError(qx_rom_error_text_t msg) { qx_raise_msg(&qx_type_IndexError, msg); }
// The message carries just the number: 22 gives "[Errno 22]".
void qx_raise_OSError(int errno_) { raise_text(&qx_type_OSError, "[Errno %d]", errno_); }
void qx_raise_RuntimeError(qx_rom_error_text_t msg) { qx_raise_msg(&qx_type_RuntimeError, msg); }
void qx_raise_NotImplementedError(qx_rom_error_text_t msg) { qx_raise_msg(&qx_type_NotImplementedError, msg); }
void qx_raise_recursion_depth() { raise_text(&qx_type_RuntimeError, "maximum recursion depth exceeded"); }
// The message is the argument's repr, so raising with the small int 5 gives "5".
void qx_raise_type_arg(const qx_obj_type_t* type, qx_obj_t arg) {
    stub_exc_t* e = new_exc(type);
    qx_print_t p{e, append_text};
    qx_obj_print_helper(&p, arg, PRINT_REPR);
    nlr_jump(e);
}
// Exact type comparison, in line with exception types that have no parents.
bool qx_obj_exception_match(qx_obj_t exc, const qx_obj_type_t* type) { return qx_obj_get_type(exc) == type; }


// Big ints: a 64-bit value in an object (is_unsigned: the bits are an unsigned value above 2^63 - 1).
struct stub_int_t {
    qx_obj_base_t base;
    long long value;
    // Set only when bit 63 is set in a value that came in as unsigned; in all other cases value is
    // read as an ordinary signed number.
    bool is_unsigned;
};
static void int_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    auto* i = static_cast<stub_int_t*>(o);
    // The longest text, a 20-character 64-bit number with or without its sign, fits with its
    // terminator.
    char buf[24];
    if (i->is_unsigned) {
        snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(i->value));
    } else {
        snprintf(buf, sizeof buf, "%lld", i->value);
    }
    qx_print_str(print, buf);
}
QX_DEFINE_CONST_OBJ_TYPE(qx_type_int, QX_QSTR_int, 0, QX_SLOT(print, int_print));
// Boxes a value unconditionally. The flag is kept only if the bits look negative: 5 from an
// unsigned source becomes a plain 5, while 2^63 arrives as the most negative long long and needs
// the flag to print properly.
static qx_obj_t new_stub_int(long long v, bool is_unsigned) {
    stub_int_t* o = qx_obj_malloc<stub_int_t>(&qx_type_int);
    o->value = v;
    o->is_unsigned = is_unsigned && v < 0;
    return o;
}
// Makes an object even for a value that would fit a small int; callers wanting the compact form go
// through qx_obj_new_int, which tests the range first.
qx_obj_t qx_obj_new_int_from_ll(long long v) { return new_stub_int(v, false); }
qx_obj_t qx_obj_new_int_from_ull(unsigned long long v) { return new_stub_int(static_cast<long long>(v), true); }
// One comparison is enough, as an unsigned value has no lower bound to check. Larger values widen
// to long long and stay positive.
qx_obj_t qx_obj_new_int_from_uint(qx_uint_t v) {
    return v <= static_cast<qx_uint_t>(QX_SMALL_INT_MAX) ? QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(v))
                                                         : qx_obj_new_int_from_ll(v);
}
qx_obj_t qx_obj_new_int(qx_int_t v) {
    return QX_SMALL_INT_FITS(v) ? QX_OBJ_NEW_SMALL_INT(v) : qx_obj_new_int_from_ll(v);
}
// The one place that decides what counts as an integer: small ints, False and True as 0 and 1, and
// boxed ints. Equality, arithmetic, indexing and float conversion all rely on it. For other
// objects it returns false and leaves *v alone.
static bool int_value(qx_const_obj_t o, long long* v) {
    if (qx_obj_is_small_int(o)) {
        *v = QX_OBJ_SMALL_INT_VALUE(o);
    } else if (o == qx_const_false || o == qx_const_true) {
        *v = o == qx_const_true;
    } else if (qx_obj_is_type(o, &qx_type_int)) {
        *v = static_cast<const stub_int_t*>(o)->value;
        // Taken as signed, these bits would be negative. Clamping to INT64_MAX makes
        // qx_obj_get_int_maybe refuse the value as too large.
        if (static_cast<const stub_int_t*>(o)->is_unsigned) {
            *v = INT64_MAX;  // beyond every machine range below
        }
    } else {
        return false;
    }
    return true;
}
// Checks a small int against an n-byte field. The order matters: zero passes for any width, and a
// negative value for an unsigned field is refused before the early return for wide fields, so it
// raises at 8 bytes too.
void qx_small_int_buffer_overflow_check(qx_int_t v, size_t n, bool is_signed) {
    if (v == 0) {
        return;
    }
    if (!is_signed && v < 0) {
        raise_text(&qx_type_OverflowError, "can't convert negative int to unsigned");
    }
    // Four bytes or more hold any small int once the sign has been dealt with.
    if (n > 3) {
        return;
    }
    // For 2 bytes the limit is 1 << 15 when signed, allowing -32768 to 32767, and 1 << 16 when
    // unsigned, so 65536 raises.
    long long lim = 1ll << (8 * n - (is_signed ? 1 : 0));
    if (n == 0 || v >= lim || (is_signed && v < -lim)) {
        raise_text(&qx_type_OverflowError, "value would overflow a %d byte buffer", static_cast<int>(n));
    }
}
// Writes a boxed int as len bytes and returns whether it fitted. The cast is unchecked, so a small
// int must not be passed. With check set, a value that does not fit raises before buf is touched;
// without it the low bytes are written and only the result tells of the loss.
bool qx_obj_int_to_bytes(qx_obj_t o, size_t len, uint8_t* buf, bool big_endian, bool is_signed, bool check) {
    auto* i = static_cast<stub_int_t*>(o);
    unsigned long long bits = static_cast<unsigned long long>(i->value);
    bool negative = !i->is_unsigned && i->value < 0;
    if (check && negative && !is_signed) {
        raise_text(&qx_type_OverflowError, "can't convert negative int to unsigned");
    }
    bool fits;
    // Handled apart because the shift below would reach the sign bit of a long long or go past it.
    // Here an is_unsigned value going into a signed field is what counts as not fitting.
    if (len >= 8) {
        fits = !(is_signed && i->is_unsigned);
    } else {
        // For a signed 4-byte field lim is 2^31, so 2147483648 does not fit while -2147483648
        // still does.
        long long lim = 1ll << (8 * len - (is_signed ? 1 : 0));
        fits = !i->is_unsigned && i->value < lim && i->value >= (is_signed ? -lim : 0);
    }
    if (check && !fits) {
        raise_text(&qx_type_OverflowError, "value would overflow a %d byte buffer", static_cast<int>(len));
    }
    // k counts from the least significant byte, and big-endian output mirrors the position: at len
    // 4 byte 0 lands in buf[3]. Beyond the 8 stored bytes the field is filled with the sign, ff or
    // 00.
    for (size_t k = 0; k < len; ++k) {
        uint8_t b = k < 8 ? static_cast<uint8_t>(bits >> (8 * k)) : (negative ? 0xff : 0);
        buf[big_endian ? len - 1 - k : k] = b;
    }
    return fits;
}

// These types have no slots; they serve for identity checks and for their names in messages.
QX_DEFINE_CONST_OBJ_TYPE(qx_type_type, QX_QSTR_type, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_bool, QX_QSTR_bool, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_NoneType, QX_QSTR_NoneType, 0);
QX_DEFINE_CONST_OBJ_TYPE(qx_type_classmethod, QX_QSTR_classmethod, 0);

// Slot indices are stored plus one, so that 0 can mean absent. Callers must check that the iter
// slot exists first, or this would read before the table. The entry holds a getiter or an iternext
// function, depending on the type's flags.
static const qx_type_slot_t& iter_slot(const qx_obj_type_t* t) {
    return qx_obj_type_slots(t)[t->slot_index[QX_SLOT_iter] - 1];
}

// Generic object operations.

void qx_obj_print_helper(const qx_print_t* print, qx_obj_t o, qx_print_kind_t kind) {
    // Null, tagged small ints and interned strings have no object header to follow, so they are
    // dealt with before any type slot is used. None and the booleans come next because their
    // spelling depends on the print kind, as in null for JSON.
    if (o == QX_OBJ_NULL) {
        qx_print_str(print, "(nil)");
    } else if (qx_obj_is_small_int(o)) {
        qx_printf(print, "%d", QX_OBJ_SMALL_INT_VALUE(o));
    } else if (qx_obj_is_qstr(o)) {
        // Interned strings are quoted but not escaped here, unlike str objects, which go through
        // qx_str_print_quoted.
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
            // A type without a print slot shows as its name, for example <type>.
            qx_printf(print, "<%q>", t->name);
        }
    }
}

// Returns null both for a type without unary_op and for one whose unary_op declines LEN, so
// callers can try something else; qx_obj_len turns null into a TypeError.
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

// Truth is tried in order: constants, small ints, the type's own BOOL answer, then its length. The
// empty tuple shows the last step: tuple_unary_op declines BOOL, LEN gives 0, and the result is
// false. An object that answers neither is true.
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

// Asks x's type alone. Null means that it has no opinion, which is not the same as unequal. Types
// without the flag are asked only about their own type, so their binary_op may cast y without
// looking.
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

// Identity settles most cases at once, except for types flagged as not equal to themselves, where
// the check has to go on.
bool qx_obj_equal(qx_obj_t a, qx_obj_t b) {
    if (a == b && !(qx_obj_get_type(a)->flags & QX_TYPE_FLAG_EQ_NOT_REFLEXIVE)) {
        return true;
    }
    long long x;
    long long y;
    // Comparing by value makes True equal to 1, and a boxed int equal to a small int of the same
    // value.
    if (int_value(a, &x) && int_value(b, &y)) {
        return x == y;
    }
    // With an interned string on either side the answer comes down to identity, as the str type
    // here has no binary_op. A small int on the left has no comparison of its own either, so b's
    // type is asked instead.
    if (qx_obj_is_qstr(a) || qx_obj_is_qstr(b) || qx_obj_is_small_int(a)) {
        qx_obj_t r = qx_obj_is_qstr(a) ? QX_OBJ_NULL : try_equal(b, a);
        return r != QX_OBJ_NULL ? qx_obj_is_true(r) : a == b;
    }
    // Either type may know how to compare: a is asked first, then b, and with no answer from both,
    // only the same object is equal.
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

// Two kinds of failure: an object that is no integer returns false, but an integer outside 32
// bits, such as 2^31, raises OverflowError. Callers that test the result must still expect the
// jump.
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
    // A tuple is recognised by its getiter function, not by its type, so another type that shares
    // the tuple layout and that function is accepted. The pointer handed back leads into the
    // object itself, not to a copy.
    if (qx_obj_is_obj(o) && o != nullptr && QX_OBJ_TYPE_HAS_SLOT(qx_obj_get_type(o), iter) &&
        iter_slot(qx_obj_get_type(o)).getiter == qx_obj_tuple_getiter) {
        qx_obj_tuple_get(o, len, items);
    } else if (qx_obj_is_type(o, &qx_type_list)) {
        qx_obj_list_get(o, len, items);
    } else {
        raise_text(&qx_type_TypeError, "object '%s' isn't a tuple or list", qx_obj_get_type_str(o));
    }
}

// Turns a Python index into an offset, counting negatives from the end. With len 3, -1 gives 2 and
// 3 raises IndexError; as a slice bound, -5 is clamped to 0 and 9 to 3.
size_t qx_get_index(const qx_obj_type_t* type, size_t len, qx_obj_t index, bool is_slice) {
    qx_int_t i;
    if (!qx_obj_get_int_maybe(index, &i)) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("%q indices must be integers, not %s"), type->name,
                                qx_obj_get_type_str(index));
    }
    // Worked out in long long, so that adding the length or comparing with it cannot wrap at 32
    // bits.
    long long v = i < 0 ? i + static_cast<long long>(len) : i;
    if (is_slice) {
        return static_cast<size_t>(v < 0 ? 0 : v > static_cast<long long>(len) ? len : v);
    }
    if (v < 0 || v >= static_cast<long long>(len)) {
        qx_raise_IndexError_varg(QX_ERROR_TEXT("%q out of range"), QX_QSTR_index);
    }
    return static_cast<size_t>(v);
}

// One entry for three operations: value is QX_OBJ_SENTINEL to load, QX_OBJ_NULL to delete, or the
// object to store. A slot must return non-null on success, stores and deletes included, since null
// is reported as not subscriptable.
qx_obj_t qx_obj_subscr(qx_obj_t base, qx_obj_t index, qx_obj_t value) {
    const qx_obj_type_t* t = qx_obj_get_type(base);
    qx_obj_t r = QX_OBJ_TYPE_HAS_SLOT(t, subscr) ? QX_OBJ_TYPE_GET_SLOT(t, subscr)(base, index, value) : QX_OBJ_NULL;
    if (r == QX_OBJ_NULL) {
        raise_text(&qx_type_TypeError, "'%s' object isn't subscriptable", qx_obj_get_type_str(base));
    }
    return r;
}

// Matches the exact type only, and gives null for subclasses, tagged values and null itself.
qx_obj_t qx_obj_cast_to_native_base(qx_obj_t o, const qx_obj_type_t* native_type) {
    return qx_obj_is_obj(o) && o != nullptr && qx_obj_get_type(o) == native_type ? o : QX_OBJ_NULL;
}

// Follows the parent slot upwards, and a type counts as its own subclass. The parent is read as a
// single type, so a type whose slot held a tuple of bases would not work here.
bool qx_obj_is_subclass_fast(const qx_obj_type_t* t, const qx_obj_type_t* base) {
    for (;;) {
        if (t == base) {
            return true;
        }
        if (!QX_OBJ_TYPE_HAS_SLOT(t, parent)) {
            return false;
        }
        t = static_cast<const qx_obj_type_t*>(QX_OBJ_TYPE_GET_SLOT(t, parent));
    }
}

// Operators.

qx_obj_t qx_unary_op(qx_unary_op_t op, qx_obj_t o) {
    // NOT is answered from truth for any object, so no type's unary_op is asked for it.
    if (op == QX_UNARY_OP_NOT) {
        return qx_obj_new_bool(!qx_obj_is_true(o));
    }
    // Tagged values are hashed here, before the type is consulted: a small int is its own hash.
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
        // Objects of a type with no unary_op hash by their address word, which means by identity.
        // The else matters: a type that has unary_op but declines HASH gets no such default and
        // ends in the TypeError below, which makes it unhashable.
        return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(qx_obj_word(o)));
    }
    if (op == QX_UNARY_OP_BOOL) {
        return qx_const_true;
    }
    raise_text(&qx_type_TypeError, "unsupported type for %q: '%s'",
               op == QX_UNARY_OP_HASH ? QX_QSTR___hash__ : QX_QSTR___len__, qx_obj_get_type_str(o));
}

// Computes in long long, so two small ints cannot overflow, and then picks the small or boxed
// form. Null means that the operator is not covered here and the general path goes on.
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

// Asks only the left operand's type; null means no slot or no answer.
static qx_obj_t type_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    const qx_obj_type_t* t = qx_obj_get_type(lhs);
    return QX_OBJ_TYPE_HAS_SLOT(t, binary_op) ? QX_OBJ_TYPE_GET_SLOT(t, binary_op)(op, lhs, rhs) : QX_OBJ_NULL;
}

// Order of attempts: equality, integers, interned strings, the left type's slot, a fallback
// operator, and for containment a plain scan. The first non-null answer wins.
qx_obj_t qx_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    if (op == QX_BINARY_OP_EQUAL || op == QX_BINARY_OP_NOT_EQUAL) {
        return qx_obj_equal_not_equal(op, lhs, rhs);
    }
    long long a;
    long long b;
    if (int_value(lhs, &a) && int_value(rhs, &b)) {
        // Integers cannot change in place, so += is worked out as +. The enum keeps both groups in
        // the same order, and one fixed offset maps either kind to the other.
        qx_binary_op_t plain = op >= QX_BINARY_OP_INPLACE_OR && op <= QX_BINARY_OP_INPLACE_POWER
                                   ? static_cast<qx_binary_op_t>(op + QX_BINARY_OP_INPLACE_TO_PLAIN)
                                   : op;
        qx_obj_t r = small_int_binary_op(plain, a, b);
        if (r != QX_OBJ_NULL) {
            return r;
        }
    }
    // Two interned strings are ordered by content, as their words say nothing about order. The
    // other orderings are not answered here and end in the TypeError.
    if (qx_obj_is_qstr(lhs) && qx_obj_is_qstr(rhs) && op == QX_BINARY_OP_LESS) {
        return qx_obj_new_bool(strcmp(qstr_str(QX_OBJ_QSTR_VALUE(lhs)), qstr_str(QX_OBJ_QSTR_VALUE(rhs))) < 0);
    }
    // "x in c" is stored with x on the left. Swapping makes the container the left operand, whose
    // slot is the one asked for CONTAINS.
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
    // An in-place operator that the left type declined is tried again as the plain one. A plain
    // operator is instead offered to the right operand in its reverse form, with the operands
    // exchanged.
    if (op >= QX_BINARY_OP_INPLACE_OR && op <= QX_BINARY_OP_INPLACE_POWER) {
        r = type_binary_op(static_cast<qx_binary_op_t>(op + QX_BINARY_OP_INPLACE_TO_PLAIN), lhs, rhs);
    } else if (op >= QX_BINARY_OP_OR && op <= QX_BINARY_OP_POWER) {
        r = type_binary_op(static_cast<qx_binary_op_t>(op + QX_BINARY_OP_PLAIN_TO_REVERSE), rhs, lhs);
    }
    if (r != QX_OBJ_NULL) {
        return r;
    }
    // Last resort for a container without its own test: compare the items one by one until one
    // matches or the iterator ends.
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

// Iteration and calls.

qx_obj_t qx_getiter(qx_obj_t o, qx_obj_iter_buf_t* buf) {
    const qx_obj_type_t* t = qx_obj_get_type(o);
    // An iterator is its own iterator, so it is returned unchanged, buf is not used, and iteration
    // goes on from where it stands.
    if (t->flags & QX_TYPE_FLAG_ITER_IS_ITERNEXT) {
        return o;
    }
    if (QX_OBJ_TYPE_HAS_SLOT(t, iter)) {
        // A caller that passes no buffer gets one from the heap. One that passes its own must keep
        // it alive as long as the iterator, which may be built inside it.
        if (buf == nullptr) {
            buf = m_new<qx_obj_iter_buf_t>(1);
        }
        return iter_slot(t).getiter(o, buf);
    }
    raise_text(&qx_type_TypeError, "'%q' object isn't iterable", t->name);
}

// QX_OBJ_NULL marks the end, so loops test for it and nothing is raised. The object must already
// be an iterator: containers go through qx_getiter first.
qx_obj_t qx_iternext(qx_obj_t o) {
    const qx_obj_type_t* t = qx_obj_get_type(o);
    if (!(t->flags & QX_TYPE_FLAG_ITER_IS_ITERNEXT)) {
        raise_text(&qx_type_TypeError, "'%q' object isn't an iterator", t->name);
    }
    return iter_slot(t).iternext(o);
}

// args holds n_args positional values followed by n_kw key and value pairs, 2 * n_kw words. The
// count is checked by the callee's call slot, not here.
qx_obj_t qx_call_function_n_kw(qx_obj_t fun, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    const qx_obj_type_t* t = qx_obj_get_type(fun);
    if (!QX_OBJ_TYPE_HAS_SLOT(t, call)) {
        raise_text(&qx_type_TypeError, "'%q' object isn't callable", t->name);
    }
    return QX_OBJ_TYPE_GET_SLOT(t, call)(fun, n_args, n_kw, args);
}
qx_obj_t qx_call_function_0(qx_obj_t fun) { return qx_call_function_n_kw(fun, 0, 0, nullptr); }
qx_obj_t qx_call_function_1(qx_obj_t fun, qx_obj_t a) { return qx_call_function_n_kw(fun, 1, 0, &a); }
qx_obj_t qx_call_function_2(qx_obj_t fun, qx_obj_t a, qx_obj_t b) {
    qx_obj_t args[2] = {a, b};
    return qx_call_function_n_kw(fun, 2, 0, args);
}
// Takes the layout qx_load_method leaves: function, self or null, then the arguments. With a self
// the call starts at args + 1 and counts one more, so self becomes the first positional argument
// without copying.
qx_obj_t qx_call_method_n_kw(size_t n_args, size_t n_kw, const qx_obj_t* args) {
    if (args[1] == QX_OBJ_NULL) {
        return qx_call_function_n_kw(args[0], n_args, n_kw, args + 2);
    }
    return qx_call_function_n_kw(args[0], n_args + 1, n_kw, args + 1);
}

// On return dest[0] is the function and dest[1] the object to pass as self, or null for none. Both
// null means that the attribute was not found, and nothing is raised.
void qx_load_method_maybe(qx_obj_t obj, qstr attr, qx_obj_t* dest) {
    dest[0] = dest[1] = QX_OBJ_NULL;
    const qx_obj_type_t* t = qx_obj_get_type(obj);
    if (QX_OBJ_TYPE_HAS_SLOT(t, attr)) {
        QX_OBJ_TYPE_GET_SLOT(t, attr)(obj, attr, dest);
        // A type's attr function leaves QX_OBJ_SENTINEL in dest[1] to ask for the normal look-up.
        // Any other outcome is final, a miss included.
        if (dest[1] != QX_OBJ_SENTINEL) {
            return;
        }
        // The marker must not survive as a self value if the look-up below finds nothing.
        dest[1] = QX_OBJ_NULL;
    }
    if (!QX_OBJ_TYPE_HAS_SLOT(t, locals_dict)) {
        return;
    }
    // The cast only satisfies the signature: a plain QX_MAP_LOOKUP does not change the constant
    // table.
    auto* locals = const_cast<qx_obj_dict_t*>(QX_OBJ_TYPE_GET_SLOT(t, locals_dict));
    qx_map_elem_t* e = qx_map_lookup(&locals->map, QX_OBJ_NEW_QSTR(attr), QX_MAP_LOOKUP);
    if (e == nullptr) {
        return;
    }
    // A class method is bound to the type rather than to the object, so its first argument is the
    // type.
    if (qx_obj_is_type(e->value, &qx_type_classmethod)) {
        dest[0] = static_cast<qx_obj_static_class_method_t*>(e->value)->fun;
        dest[1] = QX_OBJ_FROM_PTR(t);
    } else {
        dest[0] = e->value;
        dest[1] = obj;
    }
}
void qx_load_method(qx_obj_t obj, qstr attr, qx_obj_t* dest) {
    qx_load_method_maybe(obj, attr, dest);
    if (dest[0] == QX_OBJ_NULL) {
        raise_text(&qx_type_AttributeError, "'%s' object has no attribute '%q'", qx_obj_get_type_str(obj), attr);
    }
}

// Built-in function types.
static qx_obj_t fun_fixed_call(qx_obj_t self_in, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    auto* self = static_cast<qx_obj_fun_builtin_fixed_t*>(self_in);
    const qx_obj_type_t* t = self->base.type;
    // The function's type object is the only record of its arity; any type other than the first
    // three is taken as three arguments.
    size_t n = t == &qx_type_fun_builtin_0 ? 0 : t == &qx_type_fun_builtin_1 ? 1 : t == &qx_type_fun_builtin_2 ? 2 : 3;
    // Must come before the switch, which reads args by position without looking at n_args.
    // Keywords are refused as well.
    qx_arg_check_num_sig(n_args, n_kw, qx_fun_sig(n, n, false));
    switch (n) {
        case 0: return self->fun._0();
        case 1: return self->fun._1(args[0]);
        case 2: return self->fun._2(args[0], args[1]);
        default: return self->fun._3(args[0], args[1], args[2]);
    }
}
static qx_obj_t fun_var_call(qx_obj_t self_in, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    auto* self = static_cast<qx_obj_fun_builtin_var_t*>(self_in);
    qx_arg_check_num_sig(n_args, n_kw, self->sig);
    // The lowest bit of sig says whether the function takes keywords, and with it which union
    // member is valid.
    if (!(self->sig & 1)) {
        return self->fun.var(n_args, args);
    }
    qx_map_t kw;
    // The map is laid over the key and value pairs after the positional arguments without copying,
    // so it is good only for the duration of this call.
    qx_map_init_fixed_table(&kw, n_kw, reinterpret_cast<const qx_rom_map_elem_t*>(args + n_args));
    return self->fun.kw(n_args, args, &kw);
}
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_0, QX_QSTR_type, 0, QX_SLOT(call, fun_fixed_call));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_1, QX_QSTR_type, 0, QX_SLOT(call, fun_fixed_call));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_2, QX_QSTR_type, 0, QX_SLOT(call, fun_fixed_call));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_3, QX_QSTR_type, 0, QX_SLOT(call, fun_fixed_call));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_fun_builtin_var, QX_QSTR_type, 0, QX_SLOT(call, fun_var_call));

// These four give Python code method access to the subscript and containment slots, with the same
// value markers that qx_obj_subscr uses.
static qx_obj_t op_getitem(qx_obj_t self, qx_obj_t key) { return qx_obj_subscr(self, key, QX_OBJ_SENTINEL); }
static qx_obj_t op_setitem(qx_obj_t self, qx_obj_t key, qx_obj_t value) { return qx_obj_subscr(self, key, value); }
static qx_obj_t op_delitem(qx_obj_t self, qx_obj_t key) { return qx_obj_subscr(self, key, QX_OBJ_NULL); }
static qx_obj_t op_contains(qx_obj_t self, qx_obj_t key) {
    // Goes straight to the slot, so there is no fallback to scanning as in qx_binary_op; a type
    // without an answer yields null.
    return type_binary_op(QX_BINARY_OP_CONTAINS, self, key);
}
QX_DEFINE_CONST_FUN_OBJ_2(qx_op_getitem_obj, op_getitem);
QX_DEFINE_CONST_FUN_OBJ_3(qx_op_setitem_obj, op_setitem);
QX_DEFINE_CONST_FUN_OBJ_2(qx_op_delitem_obj, op_delitem);
QX_DEFINE_CONST_FUN_OBJ_2(qx_op_contains_obj, op_contains);

// Tuples.
constinit const qx_obj_tuple_t qx_const_empty_tuple_obj = {{&qx_type_tuple}, 0, {}};

// All empty tuples are one constant object, so it must not be written to. For other lengths items
// may be null, and the caller then fills the slots itself.
qx_obj_t qx_obj_new_tuple(size_t n, const qx_obj_t* items) {
    if (n == 0) {
        return QX_OBJ_FROM_PTR(&qx_const_empty_tuple_obj);
    }
    // The items sit directly behind the header in the same block, so a single allocation covers
    // both.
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
// cur advances only while items are left, so calling again after the end keeps returning null.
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
        // Items print as repr even when the tuple is printed as str, so strings inside keep their
        // quotes. The comma in (1,) tells a one-item tuple from a value in parentheses.
        qx_obj_print_helper(print, t->items[i], kind == PRINT_JSON ? PRINT_JSON : PRINT_REPR);
    }
    qx_print_str(print, t->len == 1 ? ",)" : ")");
}
static qx_obj_t tuple_unary_op(qx_unary_op_t op, qx_obj_t o) {
    auto* t = static_cast<qx_obj_tuple_t*>(o);
    if (op == QX_UNARY_OP_LEN) {
        return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(t->len));
    }
    // The sum makes equal tuples hash alike, though order is lost: (1, 2) and (2, 1) both give 3.
    // An unhashable item raises from the inner call.
    if (op == QX_UNARY_OP_HASH) {
        qx_uint_t h = 0;
        for (size_t i = 0; i < t->len; i++) {
            h += static_cast<qx_uint_t>(QX_OBJ_SMALL_INT_VALUE(qx_unary_op(QX_UNARY_OP_HASH, t->items[i])));
        }
        return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(h));
    }
    // Declining BOOL here is what sends qx_obj_is_true on to the length.
    return QX_OBJ_NULL;
}
static qx_obj_t tuple_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    // Only the comparison operators, which come first in the enum, are answered, and only against
    // another plain tuple.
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
qx_obj_t qx_call_function_1_protected(qx_obj_t, qx_obj_t) { return qx_const_none; }
// Leaves an empty string in buf and returns length 0.
int qx_format_float(char* buf, size_t, char, int, float, char) { return buf[0] = 0, 0; }
const qx_print_t qx_sys_stdout_print = {nullptr, [](void*, const char*, size_t) {}};

// Floats: the word's own encoding; printed with enough digits for single precision.
static void float_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    char buf[32];
    // Nine significant digits tell any two floats apart. Whole numbers come out without a
    // fraction, so 1.0 prints as 1, which expected texts in the tests must follow.
    snprintf(buf, sizeof buf, "%.9g", static_cast<double>(qx_obj_float_get(o)));
    qx_print_str(print, buf);
}
QX_DEFINE_CONST_OBJ_TYPE(qx_type_float, QX_QSTR_float, QX_TYPE_FLAG_EQ_NOT_REFLEXIVE, QX_SLOT(print, float_print));
// Ints and bools are converted too, possibly with rounding. For anything else the result is false
// and *value is left alone.
bool qx_obj_get_float_maybe(qx_obj_t o, qx_float_t* value) {
    long long v;
    if (qx_obj_is_float(o)) {
        *value = qx_obj_float_get(o);
    } else if (int_value(o, &v)) {
        *value = static_cast<qx_float_t>(v);
    } else {
        return false;
    }
    return true;
}
qx_float_t qx_obj_get_float(qx_obj_t o) {
    qx_float_t f;
    if (!qx_obj_get_float_maybe(o, &f)) {
        raise_text(&qx_type_TypeError, "can't convert %s to float", qx_obj_get_type_str(o));
    }
    return f;
}

// str and bytes objects: the data in a block of its own, NUL-terminated.
static qx_obj_str_t* new_str_obj(const qx_obj_type_t* type, const void* data, size_t len) {
    auto* o = qx_obj_malloc<qx_obj_str_t>(type);
    // The extra byte is for the terminator, which len does not count.
    auto* d = static_cast<uint8_t*>(m_malloc_without_collect(len + 1));
    // data may be null when len is 0, and memcpy must not be given a null pointer even for no
    // bytes.
    if (len != 0) {
        memcpy(d, data, len);
    }
    d[len] = 0;
    o->hash = 0;
    o->len = len;
    o->data = d;
    return o;
}
static int str_get_buffer(qx_obj_t o, qx_buffer_info_t* info, qx_uint_t flags) {
    // Nonzero means refused: str and bytes are immutable, so no writable view is given out.
    if (flags & QX_BUFFER_WRITE) {
        return 1;
    }
    // The cast is there because the info's pointer is not const; a reader must still not write
    // through it. Going through qx_obj_str_get_data also covers interned strings, which have no
    // str object behind them.
    info->buf = const_cast<char*>(qx_obj_str_get_data(o, &info->len));
    info->typecode = 'B';
    return 0;
}
static void bytes_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    auto* s = static_cast<qx_obj_str_t*>(o);
    qx_print_str(print, "b");
    qx_str_print_quoted(print, s->data, s->len, true);
}
// The print kind is ignored, so a str object comes out quoted even where plain text was asked for.
static void str_print(const qx_print_t* print, qx_obj_t o, qx_print_kind_t) {
    auto* s = static_cast<qx_obj_str_t*>(o);
    qx_str_print_quoted(print, s->data, s->len, false);
}
QX_DEFINE_CONST_OBJ_TYPE(qx_type_str, QX_QSTR_str, 0, QX_SLOT(print, str_print), QX_SLOT(buffer, str_get_buffer));
QX_DEFINE_CONST_OBJ_TYPE(qx_type_bytes, QX_QSTR_bytes, 0, QX_SLOT(print, bytes_print),
                         QX_SLOT(buffer, str_get_buffer));

qx_obj_t qx_obj_new_str(const char* data, size_t len) {
    return QX_OBJ_FROM_PTR(new_str_obj(&qx_type_str, data, len));
}
qx_obj_t qx_obj_new_bytes(const uint8_t* data, size_t len) {
    return QX_OBJ_FROM_PTR(new_str_obj(&qx_type_bytes, data, len));
}
// Any type other than bytearray and str produces bytes.
static qx_obj_t stub_new_str_of_type(const qx_obj_type_t* type, const uint8_t* data, size_t len) {
    if (type == &qx_type_bytearray) {
        return qx_obj_new_bytearray(len, data);
    }
    return QX_OBJ_FROM_PTR(new_str_obj(type == &qx_type_str ? &qx_type_str : &qx_type_bytes, data, len));
}
// Hands out the object's own storage, not a copy, so the pointer is good only while the object
// lives. Interned strings, str and bytes are accepted and all else raises.
const char* qx_obj_str_get_data(qx_obj_t o, size_t* len) {
    if (qx_obj_is_qstr(o)) {
        return reinterpret_cast<const char*>(qstr_data(QX_OBJ_QSTR_VALUE(o), len));
    }
    if (!qx_obj_is_type(o, &qx_type_str) && !qx_obj_is_type(o, &qx_type_bytes)) {
        raise_text(&qx_type_TypeError, "can't convert '%s' object to str implicitly", qx_obj_get_type_str(o));
    }
    auto* s = static_cast<qx_obj_str_t*>(o);
    *len = s->len;
    return reinterpret_cast<const char*>(s->data);
}
// Single quotes are used throughout, with quotes and backslashes escaped. Bytes from 0x80 up pass
// unchanged in a str, which keeps UTF-8 sequences whole, but are escaped in bytes. Control
// characters use the hex form, so a newline shows as \x0a.
void qx_str_print_quoted(const qx_print_t* print, const uint8_t* data, size_t len, bool is_bytes) {
    qx_print_str(print, "'");
    for (size_t i = 0; i < len; ++i) {
        uint8_t c = data[i];
        if (c == '\'' || c == '\\') {
            qx_printf(print, "\\%c", c);
        } else if (c >= 0x20 && c < 0x7f) {
            qx_printf(print, "%c", c);
        } else if (!is_bytes && c >= 0x80) {
            qx_printf(print, "%c", c);
        } else {
            qx_printf(print, "\\x%02x", c);
        }
    }
    qx_print_str(print, "'");
}
// Two digits per byte, with the optional separator between bytes and not at the ends: 01 ff with
// ":" gives 01:ff. Only the first byte of the separator is used.
qx_obj_t qx_obj_bytes_hex(size_t n_args, const qx_obj_t* args, const qx_obj_type_t*) {
    qx_buffer_info_t info;
    qx_get_buffer_raise(args[0], &info, QX_BUFFER_READ);
    std::string out;
    const char* sep = nullptr;
    size_t sep_len = 0;
    if (n_args > 1) {
        sep = qx_obj_str_get_data(args[1], &sep_len);
    }
    for (size_t i = 0; i < info.len; ++i) {
        if (i != 0 && sep_len != 0) {
            out += sep[0];
        }
        char b[3];
        snprintf(b, sizeof b, "%02x", static_cast<const uint8_t*>(info.buf)[i]);
        out += b;
    }
    return qx_obj_new_str(out.data(), out.size());
}

// The shared method table: only the array entries are real here.
constinit const qx_rom_map_elem_t array_bytearray_str_bytes_locals_table[QX_STR_BYTES_LOCALS_TABLE_LEN] = {
    {QX_ROM_QSTR(QX_QSTR_append), QX_ROM_PTR(&qx_obj_array_append_obj)},
    {QX_ROM_QSTR(QX_QSTR_extend), QX_ROM_PTR(&qx_obj_array_extend_obj)},
};

// The buffer look-up.
bool qx_get_buffer(qx_obj_t obj, qx_buffer_info_t* info, qx_uint_t flags) {
    const qx_obj_type_t* t = qx_obj_get_type(obj);
    // A slot returns 0 for success. Only the low two flag bits are passed on to it; whether a
    // failure raises is decided below.
    if (QX_OBJ_TYPE_HAS_SLOT(t, buffer) && QX_OBJ_TYPE_GET_SLOT(t, buffer)(obj, info, flags & 3) == 0) {
        return true;
    }
    if (flags & QX_BUFFER_RAISE_IF_UNSUPPORTED) {
        raise_text(&qx_type_TypeError, "object with buffer protocol required");
    }
    return false;
}
void qx_get_buffer_raise(qx_obj_t obj, qx_buffer_info_t* info, qx_uint_t flags) {
    qx_get_buffer(obj, info, flags | QX_BUFFER_RAISE_IF_UNSUPPORTED);
}

// The stream methods, reduced to what the in-memory streams' tests call.
static const qx_stream_p_t* stream_of(qx_obj_t o) {
    // There is no check here, so the object must be of a type with a protocol slot.
    return static_cast<const qx_stream_p_t*>(QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(o), protocol));
}
// The protocol's is_text flag decides whether the collected data is returned as str or bytes.
static qx_obj_t stream_result(qx_obj_t o, const std::string& data) {
    return stub_new_str_of_type(stream_of(o)->is_text ? &qx_type_str : &qx_type_bytes,
                                  reinterpret_cast<const uint8_t*>(data.data()), data.size());
}
static qx_obj_t stream_read(size_t n_args, const qx_obj_t* args) {
    // No size, or any negative size, means read to the end.
    qx_int_t want = n_args > 1 ? qx_obj_get_int(args[1]) : -1;
    std::string out;
    int err = 0;
    char buf[64];
    for (;;) {
        // Never asks for more than is still wanted: read(100) asks for 64 and, if that is filled,
        // for 36, then for 0, which ends the loop. A short read simply leads to another request
        // for the rest.
        size_t ask = want < 0 ? sizeof buf : QX_MIN(sizeof buf, static_cast<size_t>(want) - out.size());
        if (ask == 0) {
            break;
        }
        qx_uint_t got = stream_of(args[0])->read(args[0], buf, ask, &err);
        // Has to be tested before the count is used, because the error marker shares the return
        // value with it. Anything read so far is discarded.
        if (got == QX_STREAM_ERROR) {
            qx_raise_OSError(err);
        }
        if (got == 0) {
            break;
        }
        out.append(buf, got);
    }
    return stream_result(args[0], out);
}
// Makes a single write call and returns its count, which can be less than the data's length. The
// function object admits up to four arguments, but those after the data are ignored.
static qx_obj_t stream_write(size_t, const qx_obj_t* args) {
    qx_buffer_info_t info;
    qx_get_buffer_raise(args[1], &info, QX_BUFFER_READ);
    int err = 0;
    qx_uint_t n = stream_of(args[0])->write(args[0], info.buf, info.len, &err);
    if (n == QX_STREAM_ERROR) {
        qx_raise_OSError(err);
    }
    return qx_obj_new_int_from_uint(n);
}
// Writes size bytes from a buffer that need not exist: the tests' way to ask for a write near the top.
qx_uint_t stub_stream_write_raw(qx_obj_t o, const void* buf, qx_uint_t size, int* err) {
    // Hands the error code back to the caller where stream_write would raise.
    return stream_of(o)->write(o, buf, size, err);
}
static qx_obj_t stream_seek(size_t n_args, const qx_obj_t* args) {
    // The request struct goes both ways: it carries the wanted offset in, and its offset field is
    // read back afterwards as the new position. Without a third argument whence is 0, from the
    // start.
    qx_stream_seek_t s{qx_obj_get_int(args[1]), n_args > 2 ? static_cast<int>(qx_obj_get_int(args[2])) : 0};
    // A negative position from the start is refused here, before the stream sees it; with another
    // whence a negative offset is passed on.
    if (s.whence == 0 && s.offset < 0) {
        qx_raise_OSError(ZEPHYR_EINVAL);
    }
    int err = 0;
    if (stream_of(args[0])->ioctl(args[0], QX_STREAM_SEEK, reinterpret_cast<uintptr_t>(&s), &err) == QX_STREAM_ERROR) {
        qx_raise_OSError(err);
    }
    return qx_obj_new_int_fit(s.offset);
}
// Shared by flush and close, whose requests carry no argument and return nothing but success or an
// error.
static qx_obj_t stream_ioctl_none(qx_obj_t o, qx_uint_t request) {
    int err = 0;
    if (stream_of(o)->ioctl(o, request, 0, &err) == QX_STREAM_ERROR) {
        qx_raise_OSError(err);
    }
    return qx_const_none;
}
// The position is found by seeking 0 bytes from the current place, whence 1, which moves nothing.
// The count of 3 makes stream_seek read that whence.
static qx_obj_t stream_tell(qx_obj_t o) {
    qx_obj_t args[3] = {o, QX_OBJ_NEW_SMALL_INT(0), QX_OBJ_NEW_SMALL_INT(1)};
    return stream_seek(3, args);
}
static qx_obj_t stream_flush(qx_obj_t o) { return stream_ioctl_none(o, QX_STREAM_FLUSH); }
static qx_obj_t stream_close(qx_obj_t o) { return stream_ioctl_none(o, QX_STREAM_CLOSE); }
// Called with the stream and the three exception values. It closes in either case, and the None it
// returns lets an exception carry on.
static qx_obj_t stream_exit(size_t, const qx_obj_t* args) { return stream_close(args[0]); }
// Fills entries that the streams' method tables name; called, it does nothing and returns None.
static qx_obj_t stream_unused(size_t, const qx_obj_t*) { return qx_const_none; }
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qx_stream_read_obj, 1, 2, stream_read);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qx_stream_readinto_obj, 2, 3, stream_unused);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qx_stream_unbuffered_readline_obj, 1, 2, stream_unused);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qx_stream_write_obj, 2, 4, stream_write);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qx_stream_seek_obj, 2, 3, stream_seek);
QX_DEFINE_CONST_FUN_OBJ_1(qx_stream_tell_obj, stream_tell);
QX_DEFINE_CONST_FUN_OBJ_1(qx_stream_flush_obj, stream_flush);
QX_DEFINE_CONST_FUN_OBJ_1(qx_stream_close_obj, stream_close);
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qx_stream___exit___obj, 4, 4, stream_exit);
qx_obj_t qx_stream_unbuffered_iter(qx_obj_t) { return QX_OBJ_NULL; }

// A fatal condition ends the test program: the real safe-mode entry would
// bring the supervisor, the settings reader and the drive into this program.
#include <cstdlib>

#include "supervisor/shared/safe_mode.h"

void reset_into_safe_mode(safe_mode_t) {
    abort();
}
