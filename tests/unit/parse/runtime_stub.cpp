/*
 * Stand-ins for the runtime pieces the lexer and parser call that other
 * branches are still building: exceptions (one record type holding the
 * message text and the last traceback entry), operators on small ints, a
 * 64-bit int object and floats, number parsing, str/bytes/tuple objects, a
 * linear map, vstr, an errno module with two names, and the pending-event
 * hook (counted).  Enough for the parse tree, no more.
 *
 * Operators refuse (fail the test) any integer power, shift or product whose
 * result would pass 160 bits: the parser must never ask for one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "py/lexer.h"
#include "py/map.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/parse_deps.h"
#include "py/qstr.h"
#include "py/vstr.h"
#include "supervisor/shared/translate/translate.h"
#include "tests/unit/parse/runtime_stub.h"

// Supplies a small object model for the lexer and parser: tagged or heap-allocated values,
// operators for constant folding, number parsing, and the map and string buffer they work with.
// Heap objects start with a base whose type pointer is set on creation, and qx_obj_get_type tells
// them from tagged values. Operators unpack their operands through stub_int_value or number_value,
// compute in 64-bit ints or single floats, and box the result again. Errors become an exception
// object and leave by nlr_jump, so a handler must be active.
#define STUB_TYPE(sym, nm) const qx_obj_type_t sym = {{&qx_type_type}, 0, QX_QSTR_##nm, {}}
// For types whose name is not needed. The harness prints the type name of a raised exception, so
// exception types use the named form above.
#define STUB_TYPE_UNNAMED(sym) const qx_obj_type_t sym = {{&qx_type_type}, 0, QX_QSTRnull, {}}

// The type of types points to itself, so following type pointers ends here.
const qx_obj_type_t qx_type_type = {{&qx_type_type}, 0, QX_QSTR_type, {}};
STUB_TYPE(qx_type_int, int);
STUB_TYPE(qx_type_str, str);
STUB_TYPE(qx_type_bytes, bytes);
STUB_TYPE_UNNAMED(qx_type_float);
STUB_TYPE_UNNAMED(qx_type_complex);
STUB_TYPE(qx_type_tuple, tuple);
STUB_TYPE(qx_type_NoneType, NoneType);
STUB_TYPE(qx_type_bool, bool);
STUB_TYPE(qx_type_singleton, Ellipsis);
STUB_TYPE(qx_type_MemoryError, MemoryError);
STUB_TYPE(qx_type_RuntimeError, RuntimeError);
STUB_TYPE(qx_type_TypeError, TypeError);
STUB_TYPE(qx_type_ValueError, ValueError);
STUB_TYPE(qx_type_IndexError, IndexError);
STUB_TYPE(qx_type_OverflowError, OverflowError);
STUB_TYPE(qx_type_SyntaxError, SyntaxError);
STUB_TYPE(qx_type_IndentationError, IndentationError);
STUB_TYPE(qx_type_NotImplementedError, NotImplementedError);
STUB_TYPE(qx_type_OSError, OSError);
STUB_TYPE(qx_type_ZeroDivisionError, ZeroDivisionError);
STUB_TYPE_UNNAMED(stub_type_module);

const qx_obj_singleton_t qx_const_ellipsis_obj = {{&qx_type_singleton}, QX_QSTR_Ellipsis};
// The one empty tuple, kept outside the collected heap. qx_obj_new_tuple returns it for n = 0, so
// it outlives every test's heap.
static const stub_tuple_t empty_tuple = {{&qx_type_tuple}, 0, {}};
// Only its address matters: the lookups below recognise the module by identity.
static const qx_obj_base_t errno_module = {&stub_type_module};

// Grows by one for each qx_event_handle_nowait call. Nothing here resets it, so a test should
// compare it with an earlier reading or clear it first.
size_t stub_event_checks;

// ---- exceptions

static const char *message_text(qx_rom_error_text_t msg) {
    // Finds the text by comparing message handles one by one; an unknown handle gives "?" instead
    // of failing.
    for (const tn_message_entry_t &e : tn_messages::all) {
        if (e.message == msg) {
            return e.text;
        }
    }
    return "?";
}

// Object and text share one allocation. The extra byte is for the terminator, which the copy of n
// + 1 bytes brings along.
static qx_obj_t new_exception(const qx_obj_type_t *type, const char *text) {
    size_t n = strlen(text);
    auto *e = static_cast<stub_exception_t *>(m_malloc(sizeof(stub_exception_t) + n + 1));
    e->base.type = type;
    memcpy(e->text, text, n + 1);
    return e;
}

// No destructor may be pending when these jump, so texts are plain chars.
[[noreturn]] static void raise_text(const qx_obj_type_t *type, const char *text) {
    // The text is copied into the exception before the jump, so callers may pass a buffer on their
    // own stack.
    nlr_jump(new_exception(type, text));
}

qx_obj_t qx_obj_new_exception_msg(const qx_obj_type_t *type, qx_rom_error_text_t msg) {
    return new_exception(type, message_text(msg));
}

// Overwrites the entry instead of appending, so only the last call's file, line and block remain.
void qx_obj_exception_add_traceback(qx_obj_t self, qstr file, size_t line, qstr block) {
    auto *e = static_cast<stub_exception_t *>(self);
    e->file = file;
    e->line = line;
    e->block = block;
    e->has_traceback = true;
}

// A null message is allowed and gives an empty text.
void qx_raise_msg(const qx_obj_type_t *type, qx_rom_error_text_t msg) { raise_text(type, msg ? message_text(msg) : ""); }
void qx_raise_msg_varg(const qx_obj_type_t *type, qx_rom_error_text_t fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, message_text(fmt), ap);
    // Must come before raise_text, which does not return. Texts longer than the buffer are cut to
    // 255 characters.
    va_end(ap);
    raise_text(type, buf);
}
void qx_raise_RuntimeError(qx_rom_error_text_t msg) { qx_raise_msg(&qx_type_RuntimeError, msg); }
void qx_raise_NotImplementedError(qx_rom_error_text_t msg) { qx_raise_msg(&qx_type_NotImplementedError, msg); }
void qx_raise_recursion_depth() { raise_text(&qx_type_RuntimeError, "maximum recursion depth exceeded"); }
void qx_raise_OSError(int errno_) {
    char buf[32];
    snprintf(buf, sizeof buf, "errno %d", errno_);
    raise_text(&qx_type_OSError, buf);
}

// ---- objects

const qx_obj_type_t *qx_obj_get_type(qx_const_obj_t o) {
    if (qx_obj_is_small_int(o)) {
        return &qx_type_int;
    }
    if (qx_obj_is_qstr(o)) {
        return &qx_type_str;
    }
    if (qx_obj_is_immediate_obj(o)) {
        // Value 0 is None and the other immediates count as bool. Ellipsis is an object with a
        // header and takes the last line instead.
        return QX_OBJ_IMMEDIATE_OBJ_VALUE(o) == 0 ? &qx_type_NoneType : &qx_type_bool;
    }
    if (qx_obj_is_float(o)) {
        return &qx_type_float;
    }
    return static_cast<const qx_obj_base_t *>(o)->type;
}

// A value in the small range is never boxed, so equal small ints are the same word and compare by
// identity. Beyond the range it becomes a heap object, as 2 ** 40 does in the tree tests.
static qx_obj_t new_int(int64_t v) {
    if (v >= QX_SMALL_INT_MIN && v <= QX_SMALL_INT_MAX) {
        return QX_OBJ_NEW_SMALL_INT(qx_int_t(v));
    }
    auto *o = static_cast<stub_int_t *>(m_malloc(sizeof(stub_int_t)));
    o->base.type = &qx_type_int;
    o->value = v;
    return o;
}

// Reads either int form. On false *v is left untouched, so callers must test the result first.
// True and False are not ints here, unlike in Python, and are refused.
bool stub_int_value(qx_obj_t o, int64_t *v) {
    if (qx_obj_is_small_int(o)) {
        *v = QX_OBJ_SMALL_INT_VALUE(o);
        return true;
    }
    if (qx_obj_is_obj(o) && o != nullptr && qx_obj_get_type(o) == &qx_type_int) {
        *v = static_cast<stub_int_t *>(o)->value;
        return true;
    }
    return false;
}

// Accepts ints and floats only; complex values and bools give false. *v is set only on success,
// *is_int in both cases.
static bool number_value(qx_obj_t o, double *v, bool *is_int) {
    int64_t i;
    if (stub_int_value(o, &i)) {
        *v = double(i);
        *is_int = true;
        return true;
    }
    *is_int = false;
    if (qx_obj_is_float(o)) {
        *v = qx_obj_float_get(o);
        return true;
    }
    return false;
}

// str and bytes share this layout and differ only in the type pointer. The length is stored, so
// the data may contain zero bytes.
static qx_obj_t new_sized(const qx_obj_type_t *type, const void *data, size_t len) {
    auto *s = static_cast<stub_str_t *>(m_malloc(sizeof(stub_str_t) + len + 1));
    s->base.type = type;
    s->len = len;
    memcpy(s->data, data, len);
    return s;
}

qx_obj_t qx_obj_new_str(const char *data, size_t len) { return new_sized(&qx_type_str, data, len); }
qx_obj_t qx_obj_new_bytes(const uint8_t *data, size_t len) { return new_sized(&qx_type_bytes, data, len); }

qx_obj_t qx_obj_new_tuple(size_t n, const qx_obj_t *items) {
    if (n == 0) {
        return QX_OBJ_FROM_PTR(&empty_tuple);
    }
    auto *t = static_cast<stub_tuple_t *>(m_malloc(sizeof(stub_tuple_t) + n * sizeof(qx_obj_t)));
    t->base.type = &qx_type_tuple;
    t->len = n;
    // With null items the slots are left unset, and the caller must fill them before the tuple is
    // read.
    if (items != nullptr) {
        memcpy(t->items, items, n * sizeof(qx_obj_t));
    }
    return t;
}

static qx_obj_t new_complex(float re, float im) {
    auto *c = static_cast<stub_complex_t *>(m_malloc(sizeof(stub_complex_t)));
    c->base.type = &qx_type_complex;
    c->real = re;
    c->imag = im;
    return c;
}

// Follows Python's truth rules: None, False, zero and empty strings, bytes and tuples are false. A
// kind not tested here counts as true.
bool qx_obj_is_true(qx_obj_t o) {
    if (o == qx_const_none || o == qx_const_false) {
        return false;
    }
    if (o == qx_const_true) {
        return true;
    }
    double v;
    bool is_int;
    if (number_value(o, &v, &is_int)) {
        return v != 0;
    }
    // An interned string also reports type str but has no stub_str_t behind it, so it must be
    // handled before the cast below.
    if (qx_obj_is_qstr(o)) {
        return qstr_len(QX_OBJ_QSTR_VALUE(o)) != 0;
    }
    const qx_obj_type_t *t = qx_obj_get_type(o);
    if (t == &qx_type_str || t == &qx_type_bytes) {
        return static_cast<stub_str_t *>(o)->len != 0;
    }
    if (t == &qx_type_tuple) {
        return static_cast<stub_tuple_t *>(o)->len != 0;
    }
    if (t == &qx_type_complex) {
        auto *c = static_cast<stub_complex_t *>(o);
        return c->real != 0 || c->imag != 0;
    }
    return true;
}

// ---- operators

static unsigned bits_of(int64_t v) {
    uint64_t m = v < 0 ? uint64_t(-v) : uint64_t(v);
    unsigned b = 0;
    for (; m; m >>= 1) {
        ++b;
    }
    return b;
}

// Estimates the size of a result before it is computed. For 2 ** 1000 that is 2 bits times 1000,
// far over the limit, while 2 ** 40 gives 80 and passes. Bases 0, 1 and -1 are exempt because
// their powers do not grow. 1 << 200 counts as 201 bits.
static void check_not_enormous(qx_binary_op_t op, int64_t a, int64_t b) {
    unsigned limit = 160;
    bool enormous = (op == QX_BINARY_OP_POWER && b > 0 && bits_of(a) > 1 && uint64_t(bits_of(a)) * uint64_t(b) > limit) ||
                    (op == QX_BINARY_OP_LSHIFT && b > 0 && a != 0 && bits_of(a) + uint64_t(b) > limit) ||
                    (op == QX_BINARY_OP_MULTIPLY && bits_of(a) + bits_of(b) > limit);
    // Records a test failure but does not stop, so the operator still goes on to compute or raise.
    EXPECT_FALSE(enormous) << "asked to build an enormous number: op " << op << " on " << a << ", " << b;
}

// For results that pass the check above but do not fit the 64-bit value. The parser sees an
// ordinary OverflowError.
[[noreturn]] static void too_big() { raise_text(&qx_type_OverflowError, "stub int too big"); }

// Exact integer arithmetic. Most cases set r, which new_int boxes at the end; true division and
// negative powers return a float directly.
static qx_obj_t int_binary_op(qx_binary_op_t op, int64_t a, int64_t b) {
    check_not_enormous(op, a, b);
    int64_t r = 0;
    switch (op) {
        case QX_BINARY_OP_OR: r = a | b; break;
        case QX_BINARY_OP_XOR: r = a ^ b; break;
        case QX_BINARY_OP_AND: r = a & b; break;
        case QX_BINARY_OP_ADD: if (__builtin_add_overflow(a, b, &r)) too_big(); break;
        case QX_BINARY_OP_SUBTRACT: if (__builtin_sub_overflow(a, b, &r)) too_big(); break;
        case QX_BINARY_OP_MULTIPLY: if (__builtin_mul_overflow(a, b, &r)) too_big(); break;
        case QX_BINARY_OP_LSHIFT:
            if (b < 0) raise_text(&qx_type_ValueError, "negative shift count");
            // Testing b alone first keeps a huge count out of the sum. 1 << 61 uses 62 bits and
            // passes; 1 << 62 would need 63 and is refused.
            if (b > 62 || bits_of(a) + b > 62) too_big();
            // Multiplying gives the shifted value for negative a too, where a left shift is
            // undefined before C++20.
            r = a * (int64_t(1) << b);
            break;
        case QX_BINARY_OP_RSHIFT:
            if (b < 0) raise_text(&qx_type_ValueError, "negative shift count");
            // Shifting a 64-bit value by 64 or more is undefined, so the count is capped at 63,
            // which already leaves just 0 or -1.
            r = a >> (b > 63 ? 63 : b);
            break;
        case QX_BINARY_OP_FLOOR_DIVIDE:
        case QX_BINARY_OP_MODULO: {
            if (b == 0) raise_text(&qx_type_ZeroDivisionError, "division by zero");
            int64_t q = a / b, m = a % b;
            // C++ rounds towards zero, Python rounds down. For 7 and -2, q = -3 and m = 1; the
            // signs of m and b differ, so they become -4 and -1.
            if (m != 0 && ((m < 0) != (b < 0))) {
                q -= 1;
                m += b;
            }
            r = op == QX_BINARY_OP_MODULO ? m : q;
            break;
        }
        case QX_BINARY_OP_TRUE_DIVIDE:
            if (b == 0) raise_text(&qx_type_ZeroDivisionError, "division by zero");
            return qx_obj_new_float(float(a) / float(b));
        case QX_BINARY_OP_POWER:
            // A negative exponent leaves the integers: 2 ** -1 gives the float 0.5.
            if (b < 0) return qx_obj_new_float(std::pow(float(a), float(b)));
            r = 1;
            for (int64_t i = 0; i < b; ++i) {
                // Stops at the first overflow; with base 2 that is the 63rd round. An exponent of
                // 0 skips the loop and leaves 1.
                if (__builtin_mul_overflow(r, a, &r)) too_big();
            }
            break;
        default: raise_text(&qx_type_TypeError, "unsupported types");
    }
    return new_int(r);
}

static qx_obj_t float_binary_op(qx_binary_op_t op, float a, float b) {
    switch (op) {
        case QX_BINARY_OP_ADD: return qx_obj_new_float(a + b);
        case QX_BINARY_OP_SUBTRACT: return qx_obj_new_float(a - b);
        case QX_BINARY_OP_MULTIPLY: return qx_obj_new_float(a * b);
        case QX_BINARY_OP_TRUE_DIVIDE:
            if (b == 0) raise_text(&qx_type_ZeroDivisionError, "division by zero");
            return qx_obj_new_float(a / b);
        case QX_BINARY_OP_POWER:
            // In Python a negative base with a fractional exponent gives a complex number. Only
            // the kind of result is reproduced here: the value returned is zero, not the actual
            // root.
            if (a < 0 && std::floor(b) != b) return new_complex(0, 0);
            return qx_obj_new_float(std::pow(a, b));
        default: raise_text(&qx_type_TypeError, "unsupported types");
    }
}

// Two ints stay exact; any mix with a float is narrowed to single precision. Complex operands
// match neither branch and raise TypeError.
qx_obj_t qx_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    int64_t a, b;
    if (stub_int_value(lhs, &a) && stub_int_value(rhs, &b)) {
        return int_binary_op(op, a, b);
    }
    double x, y;
    bool xi, yi;
    if (number_value(lhs, &x, &xi) && number_value(rhs, &y, &yi)) {
        return float_binary_op(op, float(x), float(y));
    }
    raise_text(&qx_type_TypeError, "unsupported types");
}

qx_obj_t qx_unary_op(qx_unary_op_t op, qx_obj_t arg) {
    int64_t a;
    if (stub_int_value(arg, &a)) {
        // The result goes through new_int again, because negating a small int at the edge of the
        // range may need a boxed one.
        return new_int(op == QX_UNARY_OP_NEGATIVE ? -a : op == QX_UNARY_OP_INVERT ? ~a : a);
    }
    if (qx_obj_is_float(arg)) {
        float f = qx_obj_float_get(arg);
        return qx_obj_new_float(op == QX_UNARY_OP_NEGATIVE ? -f : f);
    }
    raise_text(&qx_type_TypeError, "unsupported type");
}

// ---- modules and events

qx_obj_t qx_module_get_builtin(qstr name, bool) {
    return name == QX_QSTR_errno ? QX_OBJ_FROM_PTR(&errno_module) : QX_OBJ_NULL;
}

// Writes dest[0] only for a known name of the errno module. Otherwise dest is left as it was, so
// the caller must set it to null beforehand to notice a miss.
void qx_load_method_maybe(qx_obj_t base, qstr attr, qx_obj_t *dest) {
    std::string name = qstr_str(attr);
    if (base == QX_OBJ_FROM_PTR(&errno_module)) {
        if (name == "ENOENT") {
            dest[0] = QX_OBJ_NEW_SMALL_INT(2);
        } else if (name == "EIO") {
            dest[0] = QX_OBJ_NEW_SMALL_INT(5);
        } else if (name == "errorcode") {
            // Gives the parser an attribute that exists but is not an int; the tree tests expect
            // such a lookup to stay unfolded.
            dest[0] = QX_OBJ_FROM_PTR(&empty_tuple);
        }
    }
}

void qx_event_handle_nowait() { ++stub_event_checks; }

// ---- number parsing (the forms the lexer hands over)

[[noreturn]] static void syntax_error_at(qx_lexer_t *lex, const char *text) {
    qx_obj_t e = new_exception(&qx_type_SyntaxError, text);
    qx_obj_exception_add_traceback(e, lex->source_name, lex->tok_line, QX_QSTRnull);
    nlr_jump(e);
}

qx_obj_t qx_parse_num_integer(const char *str, size_t len, int base, qx_lexer_t *lex) {
    size_t at = 0;
    if (base == 0) {
        base = 10;
        if (len >= 2 && str[0] == '0') {
            char c = char(str[1] | 0x20);
            // Base 1 is a marker for a leading zero without a prefix letter. Digits are then read
            // as decimal but must all be zero, so "00" is accepted and "012" is not. A lone "0" is
            // too short to get here and stays base 10.
            base = c == 'x' ? 16 : c == 'o' ? 8 : c == 'b' ? 2 : 1;
            at = base == 1 ? 0 : 2;
        }
    }
    // Refuses empty text and a bare prefix: "0x" leaves at = 2 with len = 2.
    bool ok = at < len;
    int64_t v = 0;
    for (size_t i = at; ok && i < len; ++i) {
        auto c = uint8_t(str[i]);
        // Letters count from 10 in either case, and 99 is larger than any base, so other
        // characters fail the next test. For "0x1F" v becomes 1, then 1 * 16 + 15 = 31.
        int d = isdigit(c) ? c - '0' : isalpha(c) ? (c | 0x20) - 'a' + 10 : 99;
        ok = d < (base == 1 ? 1 : base) && !__builtin_mul_overflow(v, base == 1 ? 10 : base, &v) &&
             !__builtin_add_overflow(v, d, &v);
    }
    if (!ok) {
        char buf[64];
        snprintf(buf, sizeof buf, "invalid syntax for integer with base %d", base == 1 ? 0 : base);
        syntax_error_at(lex, buf);
    }
    return new_int(v);
}

qx_obj_t qx_parse_num_decimal(const char *str, size_t len, bool allow_imag, bool, qx_lexer_t *lex) {
    char text[128];
    // strtof needs a terminated string, which str with its separate length need not be.
    snprintf(text, sizeof text, "%.*s", int(len), str);
    char *end = nullptr;
    float f = strtof(text, &end);
    // strtof stops at the suffix, so "1j" gives 1 with end on the j. Without allow_imag the suffix
    // is left over and is rejected below.
    bool imag = allow_imag && (*end == 'j' || *end == 'J');
    if (imag) {
        ++end;
    }
    if (end == text || *end != 0) {
        syntax_error_at(lex, "invalid syntax for number");
    }
    return imag ? new_complex(0, f) : qx_obj_new_float(f);
}

// ---- maps: linear, enough for the parser's const() names

void qx_map_init(qx_map_t *map, size_t n) {
    *map = qx_map_t{};
    map->alloc = n;
    map->table = n ? static_cast<qx_map_elem_t *>(m_malloc(n * sizeof(qx_map_elem_t))) : nullptr;
}

void qx_map_deinit(qx_map_t *map) {
    m_free(map->table);
    *map = qx_map_t{};
}

// Keys match by identity, which suits interned names and small ints; two equal boxed objects would
// count as different keys. The returned pointer is good only until the next add, which may move
// the table.
qx_map_elem_t *qx_map_lookup(qx_map_t *map, qx_obj_t index, qx_map_lookup_kind_t kind) {
    for (size_t i = 0; i < map->used; ++i) {
        if (map->table[i].key == index) {
            return &map->table[i];
        }
    }
    if (kind != QX_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
        return nullptr;
    }
    if (map->used == map->alloc) {
        // The added 4 lets an empty map grow: capacity goes 0, 4, 12.
        map->alloc = map->alloc * 2 + 4;
        map->table = static_cast<qx_map_elem_t *>(m_realloc(map->table, map->alloc * sizeof(qx_map_elem_t)));
    }
    qx_map_elem_t *e = &map->table[map->used];
    map->used = map->used + 1;
    e->key = index;
    // A null value lets the caller tell a new entry from one that was already filled.
    e->value = QX_OBJ_NULL;
    return e;
}

// ---- vstr

void vstr_init(vstr_t *v, size_t alloc) {
    if (alloc < 1) {
        alloc = 1;
    }
    v->alloc = alloc;
    v->len = 0;
    v->buf = static_cast<char *>(m_malloc_without_collect(alloc));
    v->fixed_buf = false;
}

void vstr_clear(vstr_t *v) {
    // A fixed buffer was not allocated here and must not be freed.
    if (!v->fixed_buf) {
        m_free(v->buf);
    }
    v->buf = nullptr;
}

static void vstr_ensure_extra(vstr_t *v, size_t n) {
    if (v->len + n > v->alloc) {
        // Rounds down to a multiple of 8 and adds 24, so at least 17 spare bytes remain: a need of
        // 11 gives 8 + 24 = 32. Pointers into the old buffer are invalid after this.
        size_t alloc = ((v->len + n) & ~size_t(7)) + 24;
        v->buf = static_cast<char *>(m_realloc(v->buf, alloc));
        v->alloc = alloc;
    }
}

// Extends the length at once and returns the start of the new bytes, which the caller must fill.
// The pointer holds until the buffer next grows.
char *vstr_add_len(vstr_t *v, size_t n) {
    vstr_ensure_extra(v, n);
    char *p = v->buf + v->len;
    v->len += n;
    return p;
}

// The terminator lies just past len and is not counted, so the next append overwrites it.
char *vstr_null_terminated_str(vstr_t *v) {
    vstr_ensure_extra(v, 1);
    v->buf[v->len] = 0;
    return v->buf;
}

void vstr_add_byte(vstr_t *v, uint8_t b) { *vstr_add_len(v, 1) = char(b); }
// s must not point into v's own buffer, which may move while it grows.
void vstr_add_strn(vstr_t *v, const char *s, size_t n) { memcpy(vstr_add_len(v, n), s, n); }
void vstr_add_str(vstr_t *v, const char *s) { vstr_add_strn(v, s, strlen(s)); }

// Encodes one code point as UTF-8 in one to four bytes. 0x20ac takes the three-byte branch and
// gives e2 82 ac.
void vstr_add_char(vstr_t *v, uint32_t c) {
    if (c < 0x80) {
        vstr_add_byte(v, uint8_t(c));
    } else if (c < 0x800) {
        vstr_add_byte(v, uint8_t(0xc0 | (c >> 6)));
        vstr_add_byte(v, uint8_t(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        vstr_add_byte(v, uint8_t(0xe0 | (c >> 12)));
        vstr_add_byte(v, uint8_t(0x80 | ((c >> 6) & 0x3f)));
        vstr_add_byte(v, uint8_t(0x80 | (c & 0x3f)));
    } else {
        vstr_add_byte(v, uint8_t(0xf0 | (c >> 18)));
        vstr_add_byte(v, uint8_t(0x80 | ((c >> 12) & 0x3f)));
        vstr_add_byte(v, uint8_t(0x80 | ((c >> 6) & 0x3f)));
        vstr_add_byte(v, uint8_t(0x80 | (c & 0x3f)));
    }
}

// Opens a gap without clearing it. Inserting 2 bytes at position 1 of "abcd" moves "bcd" to
// position 3 and makes the length 6; the gap keeps old bytes until the caller writes them. A
// position past the end means append.
void vstr_ins_blank_bytes(vstr_t *v, size_t pos, size_t n) {
    if (pos > v->len) {
        pos = v->len;
    }
    vstr_ensure_extra(v, n);
    memmove(v->buf + pos + n, v->buf + pos, v->len - pos);
    v->len += n;
}

// Cutting more than there is empties the string, since the unsigned subtraction would otherwise
// wrap round.
void vstr_cut_tail_bytes(vstr_t *v, size_t n) { v->len = n > v->len ? 0 : v->len - n; }
