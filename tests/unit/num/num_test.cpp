/*
 * Behaviour of the number types that the operator oracle does not reach:
 * construction from text and numbers, the representation rules (small int
 * or object), the int methods, hashing across int and float, printing and
 * number formatting (CPython's % operator and format() where the two agree),
 * and the messages of every refusal.
 */
#include <cmath>
#include <cstring>
#include <functional>

#include "num_fixture.h"
#include "py/lexer.h"
#include "py/objcomplex.h"
#include "py/objexcept.h"
#include "py/objfloat.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/parsenum_obj.h"
#include "py/print.h"
#include "py/runtime.h"

namespace {

// Runs number operations through the runtime and compares the text of each outcome with an
// expected string. A table row holds a callable, not a finished object, so check can create the
// value inside a raised_by handler and treat a refusal as just another outcome, written with a
// leading "!". The short helpers below build operands in a chosen representation, and each table
// picks the function that turns a result into text. Tests of representation, hashes, output counts
// or tracebacks loop over their own tables, because text alone would not show what they assert.
struct Case {
    const char* what;
    std::function<qx_obj_t()> make;
    const char* want;  // show()/printed() text, or "!Type: message"
};

qx_obj_t f(float x) { return qx_obj_new_float(x); }
// Used throughout as the object form of an int, even for values that would fit a small int: i(0)
// and i(5) stand for the "big" zero and five. Replacing it with small() would leave the rows using
// it passing while testing a different path.
qx_obj_t i(long long v) { return qx_obj_new_int_from_ll(v); }
// Wraps the value directly, so callers keep it between QX_SMALL_INT_MIN and QX_SMALL_INT_MAX; the
// largest shift count used here, 100000000, is still below 2**30.
qx_obj_t small(qx_int_t v) { return QX_OBJ_NEW_SMALL_INT(v); }
qx_obj_t c(float re, float im) { return qx_obj_new_complex(re, im); }
qx_obj_t op(qx_binary_op_t o, qx_obj_t a, qx_obj_t b) { return qx_binary_op(o, a, b); }
qx_obj_t un(qx_unary_op_t o, qx_obj_t a) { return qx_unary_op(o, a); }
// An interned name as a str object. Rows that just need some str operand pass QX_QSTR_int, so the
// text of the name does not matter there.
qx_obj_t q(qstr name) { return QX_OBJ_NEW_QSTR(name); }
// Goes through the int power operator because values such as 10**50 do not fit the long long that
// i() takes.
qx_obj_t ten_pow(qx_int_t n) { return op(QX_BINARY_OP_POWER, small(10), small(n)); }
// Numbers go through the type's print slot, so rows see the repr digits. The rest, such as the
// bools from comparisons and divmod tuples, falls back to show, which is why a float inside a
// tuple appears as its bits.
std::string repr_text(qx_obj_t o) {
    return qx_obj_is_float(o) || qx_obj_is_int(o) || qx_obj_is_type(o, &qx_type_complex) ? printed(o) : show(o);
}

// The callable text is applied only when make returned. An empty err is unambiguous, since
// raised_by yields at least "TypeName: " for an exception; a want of "!TypeError: " therefore
// means that type with an empty message.
void check(const std::vector<Case>& cases, std::function<std::string(qx_obj_t)> text) {
    for (const Case& k : cases) {
        qx_obj_t r = QX_OBJ_NULL;
        std::string err = raised_by([&] { r = k.make(); });
        std::string got = err.empty() ? text(r) : "!" + err;
        EXPECT_EQ(got, k.want) << k.what;
    }
}

TEST_F(NumTest, IntFromTextAndNumbers) {
    const qx_obj_type_t* T = &qx_type_int;
    // Floats are cut towards zero, so 3.9 gives 3 and -3.9 gives -3. The 2.0 ** 40 rows can expect
    // exact digits because a power of two has an exact single-precision form. When no base is
    // passed, the refusal still names base 10.
    check(
        {
            {"int()", [&] { return make(T, {}); }, "0"},
            {"int(' -12 ')", [&] { return make(T, {str_obj(" -12 ")}); }, "-12"},
            {"int('0x1f', 16)",
             [&] {
                 // An explicit base 16 tolerates the matching 0x prefix: 1 * 16 + 15 = 31.
                 return make(T, {str_obj("0x1f"), small(16)});
             },
             "31"},
            {"int('0x1f', 0)",
             [&] {
                 // Base 0 takes the base from the prefix, so this must agree with the explicit
                 // base 16 row above.
                 return make(T, {str_obj("0x1f"), small(0)});
             },
             "31"},
            {"int('12', 8)",
             [&] {
                 // Digits are weighed by the given base: 1 * 8 + 2 = 10.
                 return make(T, {str_obj("12"), small(8)});
             },
             "10"},
            {"int('1_000')", [&] { return make(T, {str_obj("1_000")}); }, "1000"},
            {"int(b'42')", [&] { return make(T, {bytes_obj("42")}); }, "42"},
            {"int of 20 digits", [&] { return make(T, {str_obj("-98765432109876543210")}); }, "-98765432109876543210"},
            {"int(3.9)", [&] { return make(T, {f(3.9f)}); }, "3"},
            {"int(-3.9)", [&] { return make(T, {f(-3.9f)}); }, "-3"},
            {"int(2.0 ** 40)", [&] { return make(T, {f(0x1p40f)}); }, "1099511627776"},
            {"int(-2.0 ** 40)", [&] { return make(T, {f(-0x1p40f)}); }, "-1099511627776"},
            {"int(True)", [&] { return make(T, {qx_const_true}); }, "1"},
            {"int(big)", [&] { return make(T, {i(1ll << 40)}); }, "1099511627776"},
            {"int(nan)", [&] { return make(T, {f(NAN)}); }, "!ValueError: can't convert NaN to int"},
            {"int(inf)", [&] { return make(T, {f(INFINITY)}); }, "!OverflowError: can't convert inf to int"},
            {"int(1j)", [&] { return make(T, {c(0, 1)}); }, "!TypeError: can't convert complex to int"},
            {"int('0x1F', 10)",
             [&] {
                 // With an explicit base 10 the prefix is not skipped, so the x counts as an
                 // invalid digit.
                 return make(T, {str_obj("0x1F"), small(10)});
             },
             "!ValueError: invalid syntax for integer with base 10"},
            {"int('010', 0)",
             [&] {
                 // Base 0 follows the rules for source literals, where a nonzero decimal number
                 // may not start with 0; the same text under base 10 would be a different case.
                 return make(T, {str_obj("010"), small(0)});
             },
             "!ValueError: invalid syntax for integer with base 0"},
            {"int('')", [&] { return make(T, {str_obj("")}); }, "!ValueError: invalid syntax for integer with base 10"},
            {"int(1, 2)",
             [&] {
                 // A base makes sense only for text, so an int as first argument is refused
                 // although int(1) alone would work.
                 return make(T, {small(1), small(2)});
             },
             "!TypeError: can't convert 'int' object to str implicitly"},
        },
        show);
}

TEST_F(NumTest, RepresentationFollowsTheSmallRange) {
    struct Rep {
        const char* what;
        std::function<qx_obj_t()> make;
        bool is_small;
    };
    // Small ints run from -2**30 to 2**30 - 1, and the rows sit on both sides of those limits.
    // Negating -2**30 gives 2**30, one past the top, so it must become an object. In the other
    // direction, 2**40 // 2**40 is 1 and must shrink back to a small int although both operands
    // were objects. The float -1e-40 truncates to plain zero.
    const Rep reps[] = {
        {"int(-1e-40)", [] { return qx_obj_new_int_from_float(-1e-40f); }, true},
        {"int(-2.0 ** 30)", [] { return qx_obj_new_int_from_float(-0x1p30f); }, true},
        {"int(2.0 ** 30)", [] { return qx_obj_new_int_from_float(0x1p30f); }, false},
        {"2**40 // 2**40", [] { return op(QX_BINARY_OP_FLOOR_DIVIDE, i(1ll << 40), i(1ll << 40)); }, true},
        {"2**40 - 2**40 + 5",
         [] { return op(QX_BINARY_OP_ADD, op(QX_BINARY_OP_SUBTRACT, i(1ll << 40), i(1ll << 40)), small(5)); }, true},
        {"-(-2**30)", [] { return un(QX_UNARY_OP_NEGATIVE, small(QX_SMALL_INT_MIN)); }, false},
        {"2**30 - 1 as a machine value", [] { return qx_obj_new_int(QX_SMALL_INT_MAX); }, true},
        {"2**30 unsigned", [] { return qx_obj_new_int_from_uint(1u << 30); }, false},
    };
    for (const Rep& r : reps) {
        qx_obj_t o = r.make();
        EXPECT_EQ(qx_obj_is_small_int(o), r.is_small) << r.what;
    }
}

TEST_F(NumTest, MachineWordConversions) {
    // The field truncated holds the low 32 bits read as a signed number: 2**40 + 5 leaves 5, and
    // -(2**32 + 3) leaves -3. The checked conversion instead refuses what it cannot represent, and
    // its accepted range is symmetric, from -(2**31 - 1) to 2**31 - 1.
    struct Word {
        const char* what;
        long long value;
        qx_int_t truncated;
        const char* checked;  // the value, or the refusal
    };
    const Word words[] = {
        {"2**40 + 5", (1ll << 40) + 5, 5, "!OverflowError: overflow converting long int to machine word"},
        {"-(2**32 + 3)", -((1ll << 32) + 3), -3, "!OverflowError: overflow converting long int to machine word"},
        {"2**31 - 1", (1ll << 31) - 1, INT32_MAX, "2147483647"},
        {"-(2**31 - 1)", -((1ll << 31) - 1), -INT32_MAX, "-2147483647"},
        {"-2**31", -(1ll << 31), INT32_MIN, "!OverflowError: overflow converting long int to machine word"},
        {"small -5", -5, -5, "-5"},
    };
    for (const Word& w : words) {
        // Each value is tried in object form and as qx_obj_new_int builds it, which is a small int
        // for -5 but an object for 2**31 - 1.
        for (qx_obj_t o : {i(w.value), qx_obj_new_int(static_cast<qx_int_t>(w.value))}) {
            // For 2**40 + 5 the cast has already cut the value to 5, so the second form would test
            // another number and is skipped. The test for a small int is what spares the i() form.
            // A new row wider than 32 bits therefore needs low bits that land in the small range,
            // or its cut form would be compared too.
            if (w.value != static_cast<qx_int_t>(w.value) && qx_obj_is_small_int(o)) {
                continue;
            }
            EXPECT_EQ(qx_obj_int_get_truncated(o), w.truncated) << w.what;
            qx_int_t v = 0;
            std::string err = raised_by([&] { v = qx_obj_int_get_checked(o); });
            EXPECT_EQ(err.empty() ? std::to_string(v) : "!" + err, w.checked) << w.what;
        }
    }
}

// At 0 ** 0 two shortcuts meet: a zero base gives 0 and a zero exponent gives 1. The exponent has
// to win in both representations, while the row with exponent 3 makes sure that a zero base still
// gives 0 otherwise.
TEST_F(NumTest, ZeroToThePowerZeroIsOne) {
    // int(-1e-40) and a big-int zero are zeros like any other
    check(
        {
            {"int(-1e-40) ** 0", [] { return op(QX_BINARY_OP_POWER, qx_obj_new_int_from_float(-1e-40f), small(0)); },
             "1"},
            {"big zero ** 0", [] { return op(QX_BINARY_OP_POWER, i(0), small(0)); }, "1"},
            {"big zero ** 3", [] { return op(QX_BINARY_OP_POWER, i(0), small(3)); }, "0"},
        },
        show);
}

TEST_F(NumTest, IntOperatorRefusalsAndMixedOperands) {
    qx_obj_t big = i(1ll << 40);
    // The failed shift shows its size: 10**8 bits are 12500000 bytes, and the other 6 leave room
    // for the 41 bits of 2**40. 10**50 and 10**49 both exceed the single-precision range, so
    // converting each to float first would divide infinity by infinity; the expected 10.0 needs
    // the scale handled before that. Adding 1j does go through single precision, hence
    // 1099512000000 instead of the exact 1099511627776.
    check(
        {
            {"2**40 >> -1", [&] { return op(QX_BINARY_OP_RSHIFT, big, small(-1)); },
             "!ValueError: negative shift count"},
            {"1 << 2**40", [&] { return op(QX_BINARY_OP_LSHIFT, small(1), big); },
             "!OverflowError: overflow converting long int to machine word"},
            {"2**40 << 10**8", [&] { return op(QX_BINARY_OP_LSHIFT, big, small(100000000)); },
             "!MemoryError: memory allocation failed, allocating 12500006 bytes"},
            {"2**40 % 0", [&] { return op(QX_BINARY_OP_MODULO, big, small(0)); },
             "!ZeroDivisionError: division by zero"},
            {"divmod(2**40, 0)", [&] { return op(QX_BINARY_OP_DIVMOD, big, small(0)); },
             "!ZeroDivisionError: division by zero"},
            {"2**40 / 0", [&] { return op(QX_BINARY_OP_TRUE_DIVIDE, big, small(0)); },
             "!ZeroDivisionError: division by zero"},
            {"2**40 @ 1", [&] { return op(QX_BINARY_OP_MAT_MULTIPLY, big, small(1)); },
             "!TypeError: unsupported types for __matmul__: 'int', 'int'"},
            {"2**40 + True", [&] { return op(QX_BINARY_OP_ADD, big, qx_const_true); }, "1099511627777"},
            {"1 + True", [&] { return op(QX_BINARY_OP_ADD, small(1), qx_const_true); }, "2"},
            {"2**40 / 2**39", [&] { return op(QX_BINARY_OP_TRUE_DIVIDE, big, i(1ll << 39)); }, "2.0"},
            {"10**50 / 10**49", [&] { return op(QX_BINARY_OP_TRUE_DIVIDE, ten_pow(50), ten_pow(49)); }, "10.0"},
            {"-10**50 / 10**51",
             [&] { return op(QX_BINARY_OP_TRUE_DIVIDE, un(QX_UNARY_OP_NEGATIVE, ten_pow(50)), ten_pow(51)); }, "-0.1"},
            {"2**40 ** -1", [&] { return op(QX_BINARY_OP_POWER, big, small(-1)); }, "9.09495e-13"},
            {"2**40 == 2.0**40", [&] { return op(QX_BINARY_OP_EQUAL, big, f(0x1p40f)); }, "True"},
            {"2.0**40 == 2**40", [&] { return op(QX_BINARY_OP_EQUAL, f(0x1p40f), big); }, "True"},
            {"2**40 < 2.0**41", [&] { return op(QX_BINARY_OP_LESS, big, f(0x1p41f)); }, "True"},
            {"big 5 == 5", [&] { return op(QX_BINARY_OP_EQUAL, i(5), small(5)); }, "True"},
            {"2**40 + 1j", [&] { return op(QX_BINARY_OP_ADD, big, c(0, 1)); }, "(1099512000000+1j)"},
            {"-(2**40)", [&] { return un(QX_UNARY_OP_NEGATIVE, big); }, "-1099511627776"},
            {"~(2**40)", [&] { return un(QX_UNARY_OP_INVERT, big); }, "-1099511627777"},
            {"abs(-2**40)", [&] { return un(QX_UNARY_OP_ABS, i(-(1ll << 40))); }, "1099511627776"},
            {"bool(big zero)", [&] { return un(QX_UNARY_OP_BOOL, i(0)); }, "False"},
        },
        repr_text);
}

TEST_F(NumTest, IntMethods) {
    // Passes signed as a keyword even when it is false, so each row states its signedness
    // explicitly rather than leaning on the default.
    auto to_bytes = [](qx_obj_t self, qx_int_t len, qstr order, bool is_signed = false) {
        return call_method(self, QX_QSTR_to_bytes, {small(len), q(order)},
                           {{QX_QSTR_signed, qx_obj_new_bool(is_signed)}});
    };
    // from_bytes has no receiver, so the self argument is QX_OBJ_NULL.
    auto from_bytes = [](const std::string& data, qstr order) {
        return call_method(QX_OBJ_NULL, QX_QSTR_from_bytes, {bytes_obj(data), q(order)});
    };
    // Renders bytes as two hex digits each, so zero bytes and unprintable ones stay visible and an
    // empty result is an empty string. The loop variable must be unsigned: a signed 0xff would
    // widen to ffffffff and no longer fit the buffer.
    auto hex = [](qx_obj_t o) {
        std::string s;
        for (unsigned char ch : bytes_of(o)) {
            char b[4];
            snprintf(b, sizeof b, "%02x", ch);
            s += b;
        }
        return s;
    };
    // Unsigned conversion refuses a negative number whatever the length, while signed conversion
    // needs the value to fit two's complement, so -129 misses the one-byte minimum of -128.
    // Padding repeats the sign past the machine word, as -1 in 6 bytes shows. Signed -2**40 in 6
    // bytes is 2**48 - 2**40, or ff0000000000, which little-endian order turns round to
    // 0000000000ff. 2**40 needs 41 bits, one more than 5 bytes hold. Zero needs no bytes, so
    // length 0 works for it but not for 1.
    check(
        {
            {"(255).to_bytes(1, 'big')", [&] { return to_bytes(small(255), 1, QX_QSTR_big); }, "ff"},
            {"(256).to_bytes(1, 'big')", [&] { return to_bytes(small(256), 1, QX_QSTR_big); },
             "!OverflowError: value would overflow a 1 byte buffer"},
            {"(-1).to_bytes(2, 'little', signed=True)", [&] { return to_bytes(small(-1), 2, QX_QSTR_little, true); },
             "ffff"},
            {"(-1).to_bytes(2, 'little')", [&] { return to_bytes(small(-1), 2, QX_QSTR_little); },
             "!OverflowError: can't convert negative int to unsigned"},
            {"(-1).to_bytes(6, 'big', signed=True)", [&] { return to_bytes(small(-1), 6, QX_QSTR_big, true); },
             "ffffffffffff"},
            {"(258).to_bytes(6, 'little')", [&] { return to_bytes(small(258), 6, QX_QSTR_little); }, "020100000000"},
            {"(-129).to_bytes(1, signed=True)", [&] { return to_bytes(small(-129), 1, QX_QSTR_big, true); },
             "!OverflowError: value would overflow a 1 byte buffer"},
            {"(0).to_bytes(0, 'big')", [&] { return to_bytes(small(0), 0, QX_QSTR_big); }, ""},
            {"(1).to_bytes(0, 'big')", [&] { return to_bytes(small(1), 0, QX_QSTR_big); },
             "!OverflowError: value would overflow a 0 byte buffer"},
            {"(5).to_bytes(-1)", [&] { return to_bytes(small(5), -1, QX_QSTR_big); }, "!ValueError: "},
            {"(2**64-1).to_bytes(8)", [&] { return to_bytes(qx_obj_new_int_from_ull(~0ull), 8, QX_QSTR_big); },
             "ffffffffffffffff"},
            {"(-2**40).to_bytes(6, 'little', signed=True)",
             [&] { return to_bytes(i(-(1ll << 40)), 6, QX_QSTR_little, true); }, "0000000000ff"},
            {"(2**40).to_bytes(5)", [&] { return to_bytes(i(1ll << 40), 5, QX_QSTR_big); },
             "!OverflowError: value would overflow a 5 byte buffer"},
            {"(-2**40).to_bytes(6)", [&] { return to_bytes(i(-(1ll << 40)), 6, QX_QSTR_big); },
             "!OverflowError: can't convert negative int to unsigned"},
        },
        hex);
    // The data containing a zero byte is built with an explicit length, as a plain C string would
    // end there. Little-endian 12 34 56 78 9a reads as 0x9a78563412, which is 663443878930.
    // QX_QSTR_main merely serves as a name that is neither byte order. The last rows show that
    // bit_length measures the magnitude: -2**30 needs 31 bits, just like 2**30.
    check(
        {
            {"from_bytes(b'\\x01\\x00', 'little')",
             [&] { return from_bytes(std::string("\x01\x00", 2), QX_QSTR_little); }, "1"},
            {"from_bytes(b'', 'big')", [&] { return from_bytes("", QX_QSTR_big); }, "0"},
            {"from_bytes(b'\\xff' * 8, 'big')", [&] { return from_bytes(std::string(8, '\xff'), QX_QSTR_big); },
             "18446744073709551615"},
            {"from_bytes(b'\\x12\\x34\\x56\\x78\\x9a', 'little')",
             [&] { return from_bytes("\x12\x34\x56\x78\x9a", QX_QSTR_little); }, "663443878930"},
            {"from_bytes(b'\\x01', 'middle')", [&] { return from_bytes("\x01", QX_QSTR_main); },
             "!ValueError: Invalid byteorder"},
            {"from_bytes(signed=True)",
             [&] {
                 // Calls the method directly because the from_bytes helper takes no keywords. The
                 // byte order is left out, and the refusal expected is the one about signed.
                 return call_method(QX_OBJ_NULL, QX_QSTR_from_bytes, {bytes_obj("\x01")},
                                    {{QX_QSTR_signed, qx_const_true}});
             },
             "!NotImplementedError: signed=True"},
            {"(0).bit_length()", [] { return call_method(small(0), QX_QSTR_bit_length, {}); }, "0"},
            {"(255).bit_length()", [] { return call_method(small(255), QX_QSTR_bit_length, {}); }, "8"},
            {"(-2**30).bit_length()", [] { return call_method(small(QX_SMALL_INT_MIN), QX_QSTR_bit_length, {}); },
             "31"},
            {"(2**40).bit_length()", [] { return call_method(i(1ll << 40), QX_QSTR_bit_length, {}); }, "41"},
            {"(-2**40).bit_length()", [] { return call_method(i(-(1ll << 40)), QX_QSTR_bit_length, {}); }, "41"},
        },
        show);
}

TEST_F(NumTest, EqualNumbersHashAlike) {
    // values exact in single precision, across the small range and 32 bits
    const long long values[] = {
        0,         5,         -7,           1 << 29,         1ll << 30, -(1ll << 30), 1ll << 31, -(1ll << 31),
        3ll << 31, 1ll << 40, -(1ll << 40), 0x123456ll << 36};
    for (long long v : values) {
        qx_obj_t as_int = qx_obj_new_int(static_cast<qx_int_t>(v));
        // Beyond the machine word the cast changed the value, so the object form is built from the
        // full number instead. Values that fit keep what qx_obj_new_int chose, small int or
        // object.
        if (v != static_cast<qx_int_t>(v)) {
            as_int = i(v);
        }
        qx_obj_t as_float = f(static_cast<float>(v));
        qx_obj_t h = un(QX_UNARY_OP_HASH, as_int);
        // These assertions compare object words, not Python values, so the hash results have to be
        // small ints: two separate int objects of equal value would differ. Equal numbers must
        // hash alike because a dict looks up a key by its hash first, and 5, 5.0 and 5+0j are the
        // same key.
        EXPECT_EQ(h, un(QX_UNARY_OP_HASH, as_float)) << v;
        EXPECT_EQ(h, un(QX_UNARY_OP_HASH, i(v))) << v;
        EXPECT_EQ(h, un(QX_UNARY_OP_HASH, c(static_cast<float>(v), 0))) << v;
        EXPECT_EQ(op(QX_BINARY_OP_EQUAL, as_int, as_float), qx_const_true) << v;
    }
    qx_obj_t two_pow_100 = op(QX_BINARY_OP_POWER, small(2), small(100));
    // 2**100 is beyond long long but still exact as a float, so it carries the rule past the
    // widest values in the table.
    EXPECT_EQ(un(QX_UNARY_OP_HASH, two_pow_100), un(QX_UNARY_OP_HASH, f(0x1p100f)));
    // A fraction is dropped towards zero before hashing, so 2.5 hashes like 2 and -2.5 like -2.
    EXPECT_EQ(un(QX_UNARY_OP_HASH, f(2.5f)), small(2));
    EXPECT_EQ(un(QX_UNARY_OP_HASH, f(-2.5f)), small(-2));
}

TEST_F(NumTest, FloatBehaviour) {
    const qx_obj_type_t* T = &qx_type_float;
    // The remainder takes the divisor's sign, also when it is zero: 7.0 % -2 is -1.0, since the
    // floored quotient is -4 and 7 - 8 = -1, and 6.0 % -2 is -0.0. The divmod row reads as bits:
    // c0800000 is -4.0 and 3f800000 is 1.0, and -4 * 2 + 1 gives back -7. A negative base with a
    // fractional exponent moves to complex, where rounding leaves a tiny real part. Zero to a
    // negative power raises, except for -inf, which gives inf.
    check(
        {
            {"float()", [&] { return make(T, {}); }, "0.0"},
            {"float(' 1.5 ')", [&] { return make(T, {str_obj(" 1.5 ")}); }, "1.5"},
            {"float(b'2')", [&] { return make(T, {bytes_obj("2")}); }, "2.0"},
            {"float('1j')", [&] { return make(T, {str_obj("1j")}); }, "!ValueError: invalid syntax for number"},
            {"float(True)", [&] { return make(T, {qx_const_true}); }, "1.0"},
            {"float(2**40)", [&] { return make(T, {i(1ll << 40)}); }, "1099512000000.0"},
            {"float(1j)", [&] { return make(T, {c(0, 1)}); }, "!TypeError: "},
            {"float(1, 2)",
             [&] {
                 return make(T, {small(1), small(2)});
             },
             "!TypeError: function expected at most 1 arguments, got 2"},
            {"repr(0.1)", [] { return f(0.1f); }, "0.1"},
            {"repr(1e16)", [] { return f(1e16f); }, "1e+16"},
            {"repr(inf)", [] { return f(INFINITY); }, "inf"},
            {"repr(-0.0)", [] { return f(-0.0f); }, "-0.0"},
            {"repr(-nan)", [] { return f(-NAN); }, "nan"},
            {"6.0 % -2", [] { return op(QX_BINARY_OP_MODULO, f(6), small(-2)); }, "-0.0"},
            {"7.0 % -2", [] { return op(QX_BINARY_OP_MODULO, f(7), small(-2)); }, "-1.0"},
            {"0.0 // -1", [] { return op(QX_BINARY_OP_FLOOR_DIVIDE, f(0), small(-1)); }, "-0.0"},
            {"-7.0 // 2", [] { return op(QX_BINARY_OP_FLOOR_DIVIDE, f(-7), small(2)); }, "-4.0"},
            {"divmod(-7.0, 2)", [] { return op(QX_BINARY_OP_DIVMOD, f(-7), small(2)); }, "(F:c0800000, F:3f800000)"},
            {"1.0 % 0", [] { return op(QX_BINARY_OP_MODULO, f(1), small(0)); }, "!ZeroDivisionError: division by zero"},
            {"1.0 // 0.0", [] { return op(QX_BINARY_OP_FLOOR_DIVIDE, f(1), f(0)); },
             "!ZeroDivisionError: division by zero"},
            {"0.0 ** -1", [] { return op(QX_BINARY_OP_POWER, f(0), small(-1)); },
             "!ZeroDivisionError: division by zero"},
            {"0.0 ** -inf", [] { return op(QX_BINARY_OP_POWER, f(0), f(-INFINITY)); }, "inf"},
            {"(-8.0) ** 0.5", [] { return op(QX_BINARY_OP_POWER, f(-8), f(0.5f)); }, "(-1.2363448e-07+2.828427j)"},
            {"2 ** -1", [] { return op(QX_BINARY_OP_POWER, small(2), small(-1)); }, "0.5"},
            {"-2.5 ==  abs", [] { return un(QX_UNARY_OP_ABS, f(-2.5f)); }, "2.5"},
            {"abs(-0.0)", [] { return un(QX_UNARY_OP_ABS, f(-0.0f)); }, "0.0"},
            {"bool(nan)", [] { return un(QX_UNARY_OP_BOOL, f(NAN)); }, "True"},
            {"nan == nan", [] { return op(QX_BINARY_OP_EQUAL, f(NAN), f(NAN)); }, "False"},
            {"1.5 + 'a'", [] { return op(QX_BINARY_OP_ADD, f(1.5f), q(QX_QSTR_int)); },
             "!TypeError: unsupported types for __add__: 'float', 'str'"},
            {"~1.5", [] { return un(QX_UNARY_OP_INVERT, f(1.5f)); }, "!TypeError: unsupported type for __invert__: 'float'"},
        },
        repr_text);
    // The low word comes first, so (0, 1) means 2**32.
    EXPECT_EQ(uint64_to_float(0, 1), 0x1p32f);
    // This is 2**56 - 1, which needs 56 significant bits; rounding to the 24 of a single float
    // carries it up to 2**56.
    EXPECT_EQ(uint64_to_float(0xffffffffu, 0xffffffu), 0x1p56f);
}

TEST_F(NumTest, ComplexBehaviour) {
    const qx_obj_type_t* T = &qx_type_complex;
    // Calls the type's attr slot directly. The slot answers through dest, and both entries start
    // as null so that an attribute it does not write comes back as QX_OBJ_NULL instead of an
    // arbitrary word.
    auto attr = [](qx_obj_t o, qstr name) {
        qx_obj_t dest[2] = {QX_OBJ_NULL, QX_OBJ_NULL};
        QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(o), attr)(o, name, dest);
        return dest[0];
    };
    // The large operands guard against overflow in the middle of a calculation: 3e30 squared is
    // 9e60, far above the single-precision limit of about 3.4e38, yet abs(3e30+4e30j) must be
    // 5e30. Division has the same trap in the squared size of the divisor. As a check on plain
    // division, (1+2j) / (3+4j) is (11+2j) / 25, hence 0.44+0.08j. A zero real part prints without
    // brackets, as in 2j.
    check(
        {
            {"complex()", [&] { return make(T, {}); }, "0j"},
            {"complex('1+2j')", [&] { return make(T, {str_obj("1+2j")}); }, "(1+2j)"},
            {"complex('j')", [&] { return make(T, {str_obj("j")}); }, "1j"},
            {"complex('x')", [&] { return make(T, {str_obj("x")}); }, "!ValueError: invalid syntax for number"},
            {"complex('1+2')", [&] { return make(T, {str_obj("1+2")}); }, "!ValueError: invalid syntax for number"},
            {"complex(1, 2j)",
             [&] {
                 // The second argument is multiplied by 1j and added, not stored as the imaginary
                 // part: 1 + 2j * 1j = 1 - 2 = -1.
                 return make(T, {small(1), c(0, 2)});
             },
             "(-1+0j)"},
            {"complex(2j)", [&] { return make(T, {c(0, 2)}); }, "2j"},
            {"complex(1, -2)",
             [&] {
                 return make(T, {small(1), small(-2)});
             },
             "(1-2j)"},
            {"complex(1.5)", [&] { return make(T, {f(1.5f)}); }, "(1.5+0j)"},
            {"complex(1, 'x')",
             [&] {
                 return make(T, {small(1), q(QX_QSTR_int)});
             },
             "!TypeError: "},
            {"(1+2j).real", [&] { return attr(c(1, 2), QX_QSTR_real); }, "1.0"},
            {"(1+2j).imag", [&] { return attr(c(1, 2), QX_QSTR_imag); }, "2.0"},
            {"(1+2j) < (2+0j)", [] { return op(QX_BINARY_OP_LESS, c(1, 2), c(2, 0)); },
             "!TypeError: unsupported types for __lt__: 'complex', 'complex'"},
            {"(1+1j) // 1", [] { return op(QX_BINARY_OP_FLOOR_DIVIDE, c(1, 1), small(1)); },
             "!TypeError: can't truncate-divide a complex number"},
            {"1j / 0", [] { return op(QX_BINARY_OP_TRUE_DIVIDE, c(0, 1), small(0)); },
             "!ZeroDivisionError: complex divide by zero"},
            {"0j ** 0", [] { return op(QX_BINARY_OP_POWER, c(0, 0), small(0)); }, "(1+0j)"},
            {"0j ** 2", [] { return op(QX_BINARY_OP_POWER, c(0, 0), small(2)); }, "0j"},
            {"0j ** 1j", [] { return op(QX_BINARY_OP_POWER, c(0, 0), c(0, 1)); },
             "!ZeroDivisionError: 0.0 to a complex power"},
            {"abs(3+4j)", [] { return un(QX_UNARY_OP_ABS, c(3, 4)); }, "5.0"},
            {"abs(1e20+0j)", [] { return un(QX_UNARY_OP_ABS, c(1e20f, 0)); }, "1e+20"},
            {"abs(3e30+4e30j)", [] { return un(QX_UNARY_OP_ABS, c(3e30f, 4e30f)); }, "5e+30"},
            {"(1e20+1e20j) / (1e20+1e20j)",
             [] { return op(QX_BINARY_OP_TRUE_DIVIDE, c(1e20f, 1e20f), c(1e20f, 1e20f)); }, "(1+0j)"},
            {"(1+2j) / (3+4j)", [] { return op(QX_BINARY_OP_TRUE_DIVIDE, c(1, 2), c(3, 4)); }, "(0.44+0.08j)"},
            {"(1+2j) / 2j", [] { return op(QX_BINARY_OP_TRUE_DIVIDE, c(1, 2), c(0, 2)); }, "(1-0.5j)"},
            {"(1+2j) * (3+4j)", [] { return op(QX_BINARY_OP_MULTIPLY, c(1, 2), c(3, 4)); }, "(-5+10j)"},
            {"(1+2j) - 1", [] { return op(QX_BINARY_OP_SUBTRACT, c(1, 2), small(1)); }, "2j"},
            {"2 + 1j", [] { return op(QX_BINARY_OP_ADD, small(2), c(0, 1)); }, "(2+1j)"},
            {"1.5 * 2j", [] { return op(QX_BINARY_OP_MULTIPLY, f(1.5f), c(0, 2)); }, "3j"},
            {"(1+2j) == (1+2j)", [] { return op(QX_BINARY_OP_EQUAL, c(1, 2), c(1, 2)); }, "True"},
            {"(2+0j) == 2", [] { return op(QX_BINARY_OP_EQUAL, c(2, 0), small(2)); }, "True"},
            {"-(1+2j)", [] { return un(QX_UNARY_OP_NEGATIVE, c(1, 2)); }, "(-1-2j)"},
            {"bool(0j)", [] { return un(QX_UNARY_OP_BOOL, c(0, 0)); }, "False"},
            {"(-1) ** 0.5j-ish", [] { return op(QX_BINARY_OP_POWER, c(-1, 0), f(0.5f)); }, "(-4.371139e-08+1j)"},
        },
        repr_text);
}

TEST_F(NumTest, IntFormattingMatchesCPython) {
    // A row states the qx_print_qx_int arguments next to the Python spelling they correspond to.
    // base_char is 'a' or 'A' and sets the case of both the hex digits and the prefix letter. A
    // "|" in a spelling only marks the end of the padding and is absent from want.
    struct Fmt {
        const char* cpython;  // the % or format() spelling the expectation came from
        long long value;
        int base;
        char base_char;
        unsigned flags;
        int width;
        int prec;
        const char* want;
    };
    // The separator character itself travels in the flags word, shifted to QX_PF_FLAG_SEP_POS, so
    // one argument carries both the on/off flags and the choice between comma and underscore.
    constexpr unsigned COMMA = ',' << QX_PF_FLAG_SEP_POS;
    constexpr unsigned UNDERSCORE = '_' << QX_PF_FLAG_SEP_POS;
    // Both flags are needed for octal to come out as 0o10; the tables share the pair for the hex
    // and binary prefixes too.
    constexpr unsigned PREFIX = QX_PF_FLAG_SHOW_PREFIX | QX_PF_FLAG_SHOW_OCTAL_LETTER;
    // Precision is a minimum count of digits that leaves out the sign, so -42 with precision 5 is
    // -00042. Width counts the whole text and pads outside it: 42 with width 8 and precision 5 is
    // three spaces and then 00042. Separators group decimal digits by three but hex digits by
    // four, which turns 2**40 into 100_0000_0000. Values around 2**60 reach the object path with
    // more digits than a machine word has.
    const Fmt cases[] = {
        {"'%d' % 0", 0, 10, 'a', 0, 0, 0, "0"},
        {"'%d' % -12", -12, 10, 'a', 0, 0, 0, "-12"},
        {"'%+d' % 5", 5, 10, 'a', QX_PF_FLAG_SHOW_SIGN, 0, 0, "+5"},
        {"'% d' % 5", 5, 10, 'a', QX_PF_FLAG_SPACE_SIGN, 0, 0, " 5"},
        {"'%-6d|' % 42", 42, 10, 'a', QX_PF_FLAG_LEFT_ADJUST, 6, 0, "42    "},
        {"'%6d' % -42", -42, 10, 'a', 0, 6, 0, "   -42"},
        {"'%.5d' % -42", -42, 10, 'a', 0, 0, 5, "-00042"},
        {"'%8.5d' % 42", 42, 10, 'a', 0, 8, 5, "   00042"},
        {"'%-8.5d|' % 42", 42, 10, 'a', QX_PF_FLAG_LEFT_ADJUST, 8, 5, "00042   "},
        {"'%x' % 255", 255, 16, 'a', 0, 0, 0, "ff"},
        {"'%X' % 255", 255, 16, 'A', 0, 0, 0, "FF"},
        {"'%#x' % 255", 255, 16, 'a', PREFIX, 0, 0, "0xff"},
        {"'%#X' % 255", 255, 16, 'A', PREFIX, 0, 0, "0XFF"},
        {"'%#o' % 8", 8, 8, 'a', PREFIX, 0, 0, "0o10"},
        {"'%x' % -255", -255, 16, 'a', 0, 0, 0, "-ff"},
        {"format(5, '#b')", 5, 2, 'a', PREFIX, 0, 0, "0b101"},
        {"'%d' % 2**40", 1ll << 40, 10, 'a', 0, 0, 0, "1099511627776"},
        {"'%+d' % 2**40", 1ll << 40, 10, 'a', QX_PF_FLAG_SHOW_SIGN, 0, 0, "+1099511627776"},
        {"'%#x' % 2**60", 1ll << 60, 16, 'a', PREFIX, 0, 0, "0x1000000000000000"},
        {"'%#x' % -2**60", -(1ll << 60), 16, 'a', PREFIX, 0, 0, "-0x1000000000000000"},
        {"'%30d' % -2**60", -(1ll << 60), 10, 'a', 0, 30, 0, "          -1152921504606846976"},
        {"'%.25d' % 2**60", 1ll << 60, 10, 'a', 0, 0, 25, "0000001152921504606846976"},
        {"format(2**40, ',')", 1ll << 40, 10, 'a', COMMA, 0, 0, "1,099,511,627,776"},
        {"format(-2**40, ',')", -(1ll << 40), 10, 'a', COMMA, 0, 0, "-1,099,511,627,776"},
        {"format(2**40, '_x')", 1ll << 40, 16, 'a', UNDERSCORE, 0, 0, "100_0000_0000"},
        {"format(1234567, ',')", 1234567, 10, 'a', COMMA, 0, 0, "1,234,567"},
        {"format(-1234567, ',')", -1234567, 10, 'a', COMMA, 0, 0, "-1,234,567"},
    };
    for (const Fmt& k : cases) {
        // both representations where the value allows
        for (bool big : {false, true}) {
            // A value outside the small range has no small form to build, so only the object pass
            // runs for it.
            if (!big && !QX_SMALL_INT_FITS(k.value)) {
                continue;
            }
            qx_obj_t x = big ? i(k.value) : small(static_cast<qx_int_t>(k.value));
            std::string s;
            // The sink appends each piece to s. Its callback has no captures, so the string has to
            // arrive through the data pointer.
            qx_print_t p{&s, [](void* d, const char* t, size_t n) { static_cast<std::string*>(d)->append(t, n); }};
            int n = qx_print_qx_int(&p, x, k.base, k.base_char, static_cast<int>(k.flags), ' ', k.width, k.prec);
            EXPECT_EQ(s, k.want) << k.cpython << (big ? " (big)" : "");
            // The returned count must cover everything emitted, including sign, prefix, separators
            // and padding, since a caller may use it to align what follows.
            EXPECT_EQ(static_cast<size_t>(n), s.size()) << k.cpython;
        }
    }
    // bools and other ints print as their machine value
    std::string s;
    qx_print_t p{&s, [](void* d, const char* t, size_t n) { static_cast<std::string*>(d)->append(t, n); }};
    qx_print_qx_int(&p, qx_const_true, 10, 'a', 0, ' ', 3, 0);
    EXPECT_EQ(s, "  1");
}

}  // namespace

namespace {

// Number literals in source: a syntax error carries the lexer's source name and line.
TEST_F(NumTest, LiteralErrorsAreSyntaxErrorsAtTheSourceLine) {
    const char src[] = "12a";
    // The lexer is here to supply a source name and a line for the errors; the literals under test
    // come from the table and are handed to the parsers directly. The length leaves out the
    // terminating zero.
    qx_lexer_t* lex = qx_lexer_new_from_str_len(QX_QSTR__lt_module_gt_, src, sizeof src - 1, 0);
    lex->tok_line = 7;  // as if the literal stood on line 7
    struct Lit {
        const char* text;
        bool decimal;
        const char* want;
    };
    const Lit lits[] = {
        {"0x1g", false, "SyntaxError: invalid syntax for integer with base 16"},
        {"1e", true, "SyntaxError: invalid syntax for number"},
    };
    for (const Lit& l : lits) {
        // Stays null if the parser accepts the text, so the ASSERT_NE below stops the test before
        // a traceback is read from nothing.
        qx_obj_t exc = QX_OBJ_NULL;
        nlr_buf_t buf;
        // The handler is written out because raised_by returns only text, and the traceback has to
        // be read from the exception object. As there, nlr_pop belongs to the normal path only.
        if (nlr_push(&buf) == 0) {
            if (l.decimal) {
                qx_parse_num_decimal(l.text, strlen(l.text), true, false, lex);
            } else {
                qx_parse_num_integer(l.text, strlen(l.text), 0, lex);
            }
            nlr_pop();
        } else {
            exc = buf.ret_val;
        }
        ASSERT_NE(exc, QX_OBJ_NULL) << l.text;
        EXPECT_EQ(exception_text(exc), l.want);
        size_t n;
        size_t* values;
        qx_obj_exception_get_traceback(exc, &n, &values);
        // One traceback entry takes three values. The first is the source name and the second the
        // line, so the checks below rely on exactly one entry having been added.
        ASSERT_EQ(n, 3u) << l.text;
        EXPECT_EQ(values[0], QX_QSTR__lt_module_gt_);
        EXPECT_EQ(values[1], 7u);
    }
    // The same lexer passed with a valid literal must change nothing: 0x1f still gives 31.
    EXPECT_EQ(show(qx_parse_num_integer("0x1f", 4, 0, lex)), "31");
    qx_lexer_free(lex);
}

}  // namespace
