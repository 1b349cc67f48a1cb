// The struct, math, random, rainbowio, binascii, zlib and hashlib modules,
// called through their module objects, against tables that CPython 3.11 and
// numpy float32 produced. Damaged input must raise the module's error and
// never crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "py/gc.h"
#include "py/nlr.h"
#include "py/objarray.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/pystack.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/runtime_attr.h"
#include "py/runtime_call.h"
#include "py/state.h"
#include "tests/unit/support/raised.h"
#include "tests/unit/support/test_state.h"

// Checks each built-in module by looking a function up in the module's globals, calling it with
// freshly built objects and comparing the result with a table row. Rows hold bytes as hex text,
// which the helpers turn into buffer objects on the way in and back into hex on the way out. Calls
// expected to succeed run inside catch_raise, so an interpreter exception becomes a reported
// failure, while refusals go through EXPECT_RAISES with a type and a message. Objects live in the
// heap that the fixture starts before a test and stops after it, so none may be kept from one test
// to the next.
extern const qx_obj_module_t qx_module_struct, qx_module_math, qx_module_random, qx_module_rainbowio,
    qx_module_binascii, qx_module_zlib, qx_module_hashlib;

namespace {

enum value_kind_t { V_INT, V_UINT, V_FLOAT, V_BYTES };
// One argument or result of a struct case. kind decides which field obj_of reads: i for V_INT and
// V_UINT, f for V_FLOAT, hex for V_BYTES. Unsigned values share i as a bit pattern, so i = -1 with
// V_UINT stands for 18446744073709551615.
struct value_t {
    value_kind_t kind;
    long long i;
    double f;
    const char* hex;
};
// in holds what pack takes and out what unpack gives back. The two have their own counts, n_in and
// n_out, and at most four entries each. hex is the packed form with two digits per byte, so
// strlen(hex) / 2 is the size calcsize must report.
struct struct_case_t {
    const char* fmt;
    size_t n_in;
    value_t in[4];
    size_t n_out;
    value_t out[4];
    const char* hex;
};
struct bytes_case_t {
    const char* data;
    const char* encoded;
};
struct crc_case_t {
    const char* data;
    uint32_t start;
    uint32_t crc;
};
struct zlib_case_t {
    int wbits;
    const char* compressed;
    const char* data;
};
struct hash_case_t {
    const char* name;
    const char* data;
    const char* digest;
};
// ulps is the error allowed by expect_float, counted in steps of the interpreter's float word; 0
// asks for an exact match, sign included.
struct math1_case_t {
    const char* name;
    double x;
    double result;  // NaN: "math domain error"
    int ulps;
};
struct math2_case_t {
    const char* name;
    double x;
    double y;
    double result;
    int ulps;
};

#include "lib1_cases.h"

// Backing memory for the interpreter, static so that it outlives every object made in a test.
// SetUp hands both areas over again for each test.
alignas(16) uint8_t heap_area[1 << 20];
alignas(8) uint8_t pystack_area[16384];

class Lib1Test : public ::testing::Test {
protected:
    void SetUp() override {
        test_interp_start(heap_area, sizeof heap_area, pystack_area, sizeof pystack_area);
    }
    void TearDown() override {
        test_state_stop();
    }
};

// Returns the object stored in the module's globals under name, or QX_OBJ_NULL when the name is
// absent. It serves constants as well as functions: MathEdges reads pi through it.
qx_obj_t fn(const qx_obj_module_t& module, const char* name) {
    qx_map_elem_t* e = qx_map_lookup(&module.globals->map, QX_OBJ_NEW_QSTR(qstr_from_str(name)), QX_MAP_LOOKUP);
    return e == nullptr ? QX_OBJ_NULL : e->value;
}

// Positional arguments then keyword pairs.
qx_obj_t call(const qx_obj_module_t& module, const char* name, std::initializer_list<qx_obj_t> args,
              std::initializer_list<qx_obj_t> kw = {}) {
    // No object with a destructor may be live here: the call may raise.
    qx_obj_t all[8];
    // Keyword pairs follow the positional arguments as key, value, key, value, which is the layout
    // the call takes; kw.size() / 2 turns the number of objects into the number of pairs.
    // Positional and keyword objects together must fit the eight slots.
    std::copy(args.begin(), args.end(), all);
    std::copy(kw.begin(), kw.end(), all + args.size());
    return qx_call_function_n_kw(fn(module, name), args.size(), kw.size() / 2, all);
}

// Needs an even number of hex digits, since it consumes two per byte: "0a0b" gives the bytes 10
// and 11. An empty string gives no bytes.
std::string unhex(const char* hex) {
    std::string out;
    for (size_t i = 0; hex[i] != 0; i += 2) {
        out.push_back(static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    }
    return out;
}

// Inputs are bytearrays: every function reads them through the buffer protocol.
qx_obj_t B(const std::string& bytes) {
    return qx_obj_new_bytearray(bytes.size(), bytes.data());
}
qx_obj_t BH(const char* hex) {
    return B(unhex(hex));
}
qx_obj_t S(const char* text) {
    return qx_obj_new_str(text, strlen(text));
}
qx_obj_t I(long long v) {
    return qx_obj_new_int_from_ll(v);
}
// The cast narrows to float32 first, and boxing may drop further low bits, so expected values have
// to take the same path (see as_word_float).
qx_obj_t F(double v) {
    return qx_obj_new_float(static_cast<float>(v));
}

// Bytes objects are read directly and everything else through the buffer protocol, which raises
// for an object without a buffer. Callers therefore use this inside catch_raise.
std::string hex_of(qx_obj_t o) {
    qx_buffer_info_t buf;
    if (qx_obj_is_type(o, &qx_type_bytes)) {
        buf.buf = const_cast<char*>(qx_obj_str_get_data_no_check(o, &buf.len));
    } else {
        qx_get_buffer_raise(o, &buf, QX_BUFFER_READ);
    }
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < buf.len; i++) {
        uint8_t b = static_cast<const uint8_t*>(buf.buf)[i];
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// V_BYTES becomes a bytearray, which suits arguments. A bytes result expected from unpack has to
// be built separately, because the two types print differently.
qx_obj_t obj_of(const value_t& v) {
    switch (v.kind) {
        case V_INT:
            return I(v.i);
        case V_UINT:
            return qx_obj_new_int_from_ull(static_cast<unsigned long long>(v.i));
        case V_FLOAT:
            return F(v.f);
        case V_BYTES:
            return BH(v.hex);
    }
    return QX_OBJ_NULL;
}

// Turns results into their reprs so that they compare by value and type at once: the integer 1
// gives "1" and the float gives "1.0", which a numeric comparison would treat as equal.
std::vector<std::string> tuple_reprs(qx_obj_t t) {
    size_t n;
    qx_obj_t* items;
    qx_obj_tuple_get(t, &n, &items);
    std::vector<std::string> out;
    for (size_t i = 0; i < n; i++) {
        out.push_back(str_of(items[i], PRINT_REPR));
    }
    return out;
}

// Each row goes through all five functions: pack must give the hex, calcsize its length, unpack
// and unpack_from the expected values, and pack_into the same hex at an offset. args is declared
// outside the lambda because a raise skips destructors.
TEST_F(Lib1Test, StructAgreesWithCPython) {
    for (const struct_case_t& c : struct_cases) {
        SCOPED_TRACE(c.fmt);
        std::vector<qx_obj_t> args{S(c.fmt)};
        std::vector<std::string> expected;
        for (size_t i = 0; i < c.n_in; i++) {
            args.push_back(obj_of(c.in[i]));
        }
        for (size_t i = 0; i < c.n_out; i++) {
            std::string raw = c.out[i].kind == V_BYTES ? unhex(c.out[i].hex) : "";
            qx_obj_t v = c.out[i].kind == V_BYTES ? qx_obj_new_bytes(reinterpret_cast<const uint8_t*>(raw.data()), raw.size())
                                                  : obj_of(c.out[i]);
            expected.push_back(str_of(v, PRINT_REPR));
        }
        raised_t r = catch_raise([&] {
            qx_obj_t fun = fn(qx_module_struct, "pack");
            EXPECT_EQ(hex_of(qx_call_function_n_kw(fun, args.size(), 0, args.data())), c.hex);
            EXPECT_EQ(qx_obj_get_int(call(qx_module_struct, "calcsize", {args[0]})), strlen(c.hex) / 2);
            EXPECT_EQ(tuple_reprs(call(qx_module_struct, "unpack", {args[0], BH(c.hex)})), expected);
            // Three bytes before the packed data and four after it show that unpack_from honours
            // the offset and, unlike unpack, tolerates a buffer longer than the format.
            std::string longer = unhex(c.hex) + "tail";
            EXPECT_EQ(tuple_reprs(call(qx_module_struct, "unpack_from", {args[0], B("pre" + longer), I(3)})),
                      expected);
            // The target is two bytes longer than the packed data and starts as zeros. Inserting
            // it and the offset 2 after the format gives the order pack_into takes: format,
            // buffer, offset, values. The two leading bytes must stay untouched, hence the "0000"
            // in front of the expected hex.
            qx_obj_t into = B(std::string(strlen(c.hex) / 2 + 2, 0));
            args.insert(args.begin() + 1, {into, I(2)});
            qx_call_function_n_kw(fn(qx_module_struct, "pack_into"), args.size(), 0, args.data());
            EXPECT_EQ(hex_of(into), std::string("0000") + c.hex);
        });
        EXPECT_EQ(r.type, nullptr) << r.message;
    }
}

// "<h" needs one value and exactly two bytes, so the cases sit just outside those limits. Offsets
// -3 and 3 fall before and after a two-byte buffer, while offset 2 in a three-byte buffer leaves
// one byte. The accepted offset -2 counts from the end, reaches byte 0 and reads 01 02 as
// little-endian 0x0201, which is 513.
TEST_F(Lib1Test, StructRefusesBadArgumentsAndBuffers) {
    qx_obj_t h = S("<h");
    EXPECT_RAISES(call(qx_module_struct, "pack", {h}), qx_type_ValueError, "values length must be 1");
    EXPECT_RAISES(call(qx_module_struct, "pack", {h, I(1), I(2)}), qx_type_ValueError, "values length must be 1");
    EXPECT_RAISES(call(qx_module_struct, "unpack", {h, BH("010203")}), qx_type_RuntimeError,
                  "buffer size must match format");
    EXPECT_RAISES(call(qx_module_struct, "unpack_from", {h, BH("01")}), qx_type_RuntimeError, "buffer too small");
    EXPECT_RAISES(call(qx_module_struct, "unpack_from", {h, BH("0102"), I(-3)}), qx_type_RuntimeError,
                  "Buffer too small");
    EXPECT_RAISES(call(qx_module_struct, "unpack_from", {h, BH("0102"), I(3)}), qx_type_RuntimeError,
                  "Buffer too small");
    EXPECT_RAISES(call(qx_module_struct, "pack_into", {h, B(std::string(3, 0)), I(2), I(1)}),
                  qx_type_RuntimeError, "Buffer too small");
    EXPECT_RAISES(call(qx_module_struct, "calcsize", {S("<h3")}), qx_type_ValueError, "bad typecode");
    EXPECT_RAISES(call(qx_module_struct, "calcsize", {S("<Z")}), qx_type_ValueError, "bad typecode");
    EXPECT_EQ(tuple_reprs(call(qx_module_struct, "unpack_from", {h, BH("0102"), I(-2)})),
              std::vector<std::string>{"513"});
    // Sizes that do not fit the machine word fail as allocations, never wrap.
    for (const char* fmt : {"1073741824i", "4294967297b", "99999999999999999999x", "2147483647q2147483647q",
                            "4294967295s4294967295s"}) {
        // In 32-bit arithmetic the first format would come to 1073741824 * 4 = 2^32 and wrap to 0,
        // and the second would wrap to 1, so either could pass for a tiny size. pack gets no
        // values here and must still report the size, so sizing has to come before the check on
        // the number of values.
        raised_t r = catch_raise([&] { call(qx_module_struct, "calcsize", {S(fmt)}); });
        EXPECT_EQ(r.type, &qx_type_MemoryError) << fmt << " " << r.message;
        r = catch_raise([&] { call(qx_module_struct, "pack", {S(fmt)}); });
        EXPECT_EQ(r.type, &qx_type_MemoryError) << fmt << " " << r.message;
        // unpack_from also has a one-byte buffer that is too short, so it may fail on the size or
        // on the buffer; the test only asks that it raises.
        r = catch_raise([&] { call(qx_module_struct, "unpack_from", {S(fmt), BH("00")}); });
        EXPECT_NE(r.type, nullptr) << fmt;
    }
}

// Boxes the value and reads it back, so the result has lost exactly the bits that the
// interpreter's float word cannot hold. Comparing against the unboxed float would fail on those
// bits alone.
float as_word_float(double v) {
    return qx_obj_float_get(qx_obj_new_float(static_cast<float>(v)));
}

// Within n units of the last place of the float word (4 float32 units each).
void expect_float(qx_obj_t result, double expected, int ulps) {
    float got = qx_obj_get_float(result);
    float want = as_word_float(expected);
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got));
        return;
    }
    // These cases need equality: the tolerance below is relative, so it would be 0 around zero,
    // and subtracting infinities gives NaN. The signbit check is separate because 0.0 == -0.0
    // holds.
    if (ulps == 0 || std::isinf(want) || want == 0) {
        EXPECT_EQ(got, want);
        EXPECT_EQ(std::signbit(got), std::signbit(want));
        return;
    }
    // 1.2e-7 is about 2^-23, the relative spacing of float32, so the margin grows with the
    // expected value. For want = 8 and ulps = 1 it is 8 * 4 * 1.2e-7, about 3.8e-6.
    EXPECT_NEAR(got, want, std::fabs(want) * 4 * ulps * 1.2e-7f);
}

TEST_F(Lib1Test, MathAgreesWithFloat32) {
    for (const math1_case_t& c : math1_cases) {
        SCOPED_TRACE(std::string(c.name) + "(" + std::to_string(c.x) + ")");
        // NaN in the result column is a marker for a raised error and not an expected value, so it
        // has to be tested before the row reaches expect_float. Functions that really return NaN
        // are covered in MathEdges.
        if (std::isnan(c.result)) {
            EXPECT_RAISES(call(qx_module_math, c.name, {F(c.x)}), qx_type_ValueError, "math domain error");
            continue;
        }
        raised_t r = catch_raise([&] { expect_float(call(qx_module_math, c.name, {F(c.x)}), c.result, c.ulps); });
        EXPECT_EQ(r.type, nullptr) << r.message;
    }
    for (const math2_case_t& c : math2_cases) {
        SCOPED_TRACE(std::string(c.name) + "(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
        if (std::isnan(c.result)) {
            EXPECT_RAISES(call(qx_module_math, c.name, {F(c.x), F(c.y)}), qx_type_ValueError, "math domain error");
            continue;
        }
        raised_t r = catch_raise([&] {
            expect_float(call(qx_module_math, c.name, {F(c.x), F(c.y)}), c.result, c.ulps);
        });
        EXPECT_EQ(r.type, nullptr) << r.message;
    }
}

TEST_F(Lib1Test, MathEdges) {
    // Holds cases the tables cannot express: results that are integers, booleans or tuples, and
    // arguments that are NaN or infinite. The repr checks the type too, so floor(-2.5) must print
    // "-3" and not "-3.0", and frexp(12) must give (0.75, 4) because 0.75 * 2^4 = 12.
    struct repr_case_t {
        const char* name;
        std::vector<double> args;
        const char* repr;
    };
    const float inf = INFINITY;
    const repr_case_t cases[] = {
        {"log", {8, 2}, "3.0"},         {"exp", {inf}, "inf"},       {"fmod", {NAN, 1}, "nan"},
        {"floor", {-2.5}, "-3"},        {"ceil", {-2.5}, "-2"},      {"trunc", {-2.5}, "-2"},
        {"frexp", {12}, "(0.75, 4)"},   {"ldexp", {0.75, 4}, "12.0"}, {"modf", {-2.5}, "(-0.5, -2.0)"},
        {"isfinite", {inf}, "False"},   {"isinf", {-inf}, "True"},   {"isnan", {NAN}, "True"},
        {"isinf", {NAN}, "False"},      {"isfinite", {NAN}, "False"}, {"isfinite", {3.4e38}, "True"},
        {"sqrt", {NAN}, "nan"},         {"log", {inf}, "inf"},
    };
    for (const repr_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        raised_t r = catch_raise([&] {
            // The number of arguments picks the form of the call. ldexp is singled out because its
            // second argument is an exponent and is passed as an integer object, where log and
            // fmod get a second float.
            qx_obj_t a = c.args.size() > 0 ? F(c.args[0]) : QX_OBJ_NULL;
            qx_obj_t result = c.args.size() == 1 ? call(qx_module_math, c.name, {a})
                              : std::string(c.name) == "ldexp" ? call(qx_module_math, c.name, {a, I(static_cast<long long>(c.args[1]))})
                                                                : call(qx_module_math, c.name, {a, F(c.args[1])});
            EXPECT_EQ(str_of(result, PRINT_REPR), c.repr);
        });
        EXPECT_EQ(r.type, nullptr) << r.message;
    }
    // A base of 1 has logarithm 0, so the quotient of logarithms divides by zero; a base of -1
    // fails earlier, in the logarithm itself. exp(1000) exceeds the float32 range and must raise,
    // although exp(inf) above returns inf.
    EXPECT_RAISES(call(qx_module_math, "log", {F(5), F(1)}), qx_type_ZeroDivisionError, "division by zero");
    EXPECT_RAISES(call(qx_module_math, "log", {F(5), F(-1)}), qx_type_ValueError, "math domain error");
    EXPECT_RAISES(call(qx_module_math, "exp", {F(1000)}), qx_type_ValueError, "math domain error");
    EXPECT_RAISES(call(qx_module_math, "floor", {F(inf)}), qx_type_OverflowError,
                  "can't convert inf to int");
    EXPECT_EQ(qx_obj_get_float(fn(qx_module_math, "pi")), static_cast<float>(as_word_float(M_PI)));
    // Every NaN result is the one canonical word.
    EXPECT_EQ(qx_obj_word(call(qx_module_math, "fmod", {F(NAN), F(1)})), QX_FLOAT_NAN_WORD);
}

// The generator written out once more from its definition: the module must match it word for word.
struct model_t {
    // The seed replaces only pad; n, d and dat start from these values for every seed. A module
    // that kept them across a reseed would drift from the model at the second seed in the test.
    uint32_t pad = 0, n = 69, d = 233;
    uint8_t dat = 0;
    uint32_t next() {
        // The order matters: n takes the new pad, and dat takes the new d and pad. From seed 0, t
        // = 233 * 69 = 16077, pad = t rotated left by 3 = 128616, n = 128618, d = 233 ^ 64308 =
        // 64477 and dat = 146, which makes the first output 2002156. Unsigned arithmetic lets sums
        // and products wrap at 2^32.
        uint32_t t = dat + d * n + pad;
        pad = t << 3 | t >> 29;
        n = pad | 2;
        d ^= t << 2 | t >> 30;
        dat = static_cast<uint8_t>(dat ^ (d >> 8) ^ pad ^ 1);
        return pad ^ (pad >> 18) ^ (d << 5) ^ (static_cast<uint32_t>(dat) << 1);
    }
};

// The first part compares outputs one by one, so the module and the model must draw equally often:
// one stray draw shifts everything after it. The second part checks only ranges and steps, over
// 300 rounds.
TEST_F(Lib1Test, RandomFollowsItsGenerator) {
    raised_t r = catch_raise([&] {
        for (uint32_t seed : {0u, 1u, 0xdeadbeefu}) {
            call(qx_module_random, "seed", {qx_obj_new_int_from_uint(seed)});
            model_t m;
            m.pad = seed;
            for (int i = 0; i < 50; i++) {
                // A 32-bit draw can exceed the signed range, so the result is read truncated and
                // the model's word is cast to the same type, comparing bit patterns.
                EXPECT_EQ(qx_obj_get_int_truncated(call(qx_module_random, "getrandbits", {I(32)})),
                          static_cast<qx_int_t>(m.next()));
            }
            // random() takes one draw, keeps its low 23 bits and divides by 2^23 = 8388608, giving
            // a value from 0 up to but not including 1. The expected value passes through
            // as_word_float to lose the same low bits as the boxed result.
            uint32_t bits = m.next() & 0x7fffff;
            float f = qx_obj_get_float(call(qx_module_random, "random", {}));
            EXPECT_EQ(f, as_word_float(static_cast<double>(bits) / 8388608.0));
        }
        // Seeding with a big int uses its low 32 bits.
        call(qx_module_random, "seed", {qx_obj_new_int_from_ll(0x500000001LL)});
        model_t m;
        m.pad = 1;
        EXPECT_EQ(qx_obj_get_int_truncated(call(qx_module_random, "getrandbits", {I(32)})),
                  static_cast<qx_int_t>(m.next()));
        for (int i = 0; i < 300; i++) {
            // From -5 in steps of 3 the values are -5, -2, 1 and so on up to 19, so v + 5 must
            // divide by 3. With step -4 from 10 only 10, 6 and 2 lie above the excluded stop 0.
            // randint differs in including its upper end.
            qx_int_t v = qx_obj_get_int(call(qx_module_random, "randrange", {I(-5), I(20), I(3)}));
            EXPECT_TRUE(v >= -5 && v < 20 && (v + 5) % 3 == 0) << v;
            v = qx_obj_get_int(call(qx_module_random, "randrange", {I(10), I(0), I(-4)}));
            EXPECT_TRUE(v == 10 || v == 6 || v == 2) << v;
            v = qx_obj_get_int(call(qx_module_random, "randint", {I(-2), I(2)}));
            EXPECT_TRUE(v >= -2 && v <= 2) << v;
            v = qx_obj_get_int(call(qx_module_random, "randrange", {I(7)}));
            EXPECT_TRUE(v >= 0 && v < 7) << v;
            v = qx_obj_get_int(call(qx_module_random, "getrandbits", {I(3)}));
            EXPECT_TRUE(v >= 0 && v < 8) << v;
            float u = qx_obj_get_float(call(qx_module_random, "uniform", {F(2), F(3)}));
            EXPECT_TRUE(u >= 2 && u <= 3) << u;
            v = qx_obj_get_int(call(qx_module_random, "choice", {BH("0a0b")}));
            EXPECT_TRUE(v == 10 || v == 11) << v;
        }
        // This span holds 2^31 values, one more than a signed 32-bit integer can count. The result
        // is not compared; the call only has to return without raising.
        call(qx_module_random, "randint", {I(-1073741824), I(1073741823)});
        EXPECT_EQ(qx_obj_get_int(call(qx_module_random, "getrandbits", {I(0)})), 0);
    });
    EXPECT_EQ(r.type, nullptr) << r.message;
    EXPECT_RAISES(call(qx_module_random, "getrandbits", {I(33)}), qx_type_ValueError, "");
    EXPECT_RAISES(call(qx_module_random, "getrandbits", {I(-1)}), qx_type_ValueError, "");
    EXPECT_RAISES(call(qx_module_random, "randrange", {I(5), I(5)}), qx_type_ValueError,
                  "stop not reachable from start");
    EXPECT_RAISES(call(qx_module_random, "randrange", {I(0), I(10), I(-1)}), qx_type_ValueError, "invalid step");
    EXPECT_RAISES(call(qx_module_random, "randrange", {I(0), I(10), I(0)}), qx_type_ValueError,
                  "randrange step cannot be zero");
    EXPECT_RAISES(call(qx_module_random, "randint", {I(3), I(2)}), qx_type_ValueError, "");
    EXPECT_RAISES(call(qx_module_random, "choice", {B("")}), qx_type_IndexError, "empty sequence");
}

// Positions repeat every 256, negative ones included: 1000 acts as 232 and -86 as 170. Within a
// third of the wheel one channel falls by 3 per step while another rises: 42 gives red 255 - 126 =
// 0x81 and green 126 = 0x7E. Position 232 is 62 past 170, so red is 186 = 0xBA and blue 69 = 0x45.
TEST_F(Lib1Test, Colorwheel) {
    const std::pair<long long, uint32_t> cases[] = {
        {0, 0xFF0000},  {85, 0x00FF00},  {170, 0x0000FF}, {256, 0xFF0000},  {-1, 0xFF0000},   {255, 0xFF0000},
        {42, 0x817E00}, {100, 0x00D22D}, {200, 0x5A00A5}, {-256, 0xFF0000}, {1000, 0xBA0045}, {-86, 0x0000FF},
    };
    for (const auto& [pos, rgb] : cases) {
        EXPECT_EQ(qx_obj_get_int(call(qx_module_rainbowio, "colorwheel", {I(pos)})), static_cast<qx_int_t>(rgb))
            << pos;
    }
}

TEST_F(Lib1Test, BinasciiAgreesWithCPython) {
    raised_t r = catch_raise([&] {
        for (const bytes_case_t& c : base64_cases) {
            SCOPED_TRACE(c.data);
            EXPECT_EQ(hex_of(call(qx_module_binascii, "b2a_base64", {BH(c.data)})), c.encoded);
            EXPECT_EQ(hex_of(call(qx_module_binascii, "a2b_base64", {BH(c.encoded)})), c.data);
            std::string text = unhex(c.encoded);
            std::string spaced;
            for (char ch : text) {
                spaced += ch;
                spaced += " \n"[spaced.size() % 2];
            }
            EXPECT_EQ(hex_of(call(qx_module_binascii, "a2b_base64", {S(spaced.c_str())})), c.data);
        }
        for (const crc_case_t& c : crc_cases) {
            SCOPED_TRACE(c.data);
            qx_obj_t crc = call(qx_module_binascii, "crc32", {BH(c.data), qx_obj_new_int_from_uint(c.start)});
            EXPECT_EQ(static_cast<uint32_t>(qx_obj_get_int_truncated(crc)), c.crc);
        }
        // The checksum of the first part is passed as the start value for the second, and the
        // result must equal the CRC-32 of "123456789" in one go. The repr shows that the number
        // comes back unsigned, since 3421780262 is above 2^31.
        qx_obj_t part = call(qx_module_binascii, "crc32", {B("12345")});
        EXPECT_EQ(str_of(call(qx_module_binascii, "crc32", {B("6789"), part}), PRINT_REPR), "3421780262");
        EXPECT_EQ(str_of(call(qx_module_binascii, "b2a_base64", {B("abcd")}, {S("newline"), qx_const_false}),
                         PRINT_REPR),
                  "b'YWJjZA=='");
    });
    EXPECT_EQ(r.type, nullptr) << r.message;
    // In each text the data and '=' characters do not form complete groups of four with the
    // padding at the end. "YWJjZA=", for instance, has six data characters and needs two '='
    // signs.
    for (const char* bad : {"YWJjZA=", "YWJjZ", "Y", "YW=", "=YWJ", "YWJjZAB"}) {
        EXPECT_RAISES(call(qx_module_binascii, "a2b_base64", {S(bad)}), qx_type_ValueError, "incorrect padding");
    }
    EXPECT_RAISES(call(qx_module_binascii, "b2a_base64", {S("abc")}), qx_type_TypeError,
                  "a bytes-like object is required");
    EXPECT_RAISES(call(qx_module_binascii, "crc32", {S("abc")}), qx_type_TypeError,
                  "a bytes-like object is required");
}

// wbits selects the container around the deflate data: negative means a raw stream, otherwise
// there is a header and a trailer. Each stream is first decompressed whole, then damaged in
// several ways; the message carries the decompressor's error number, so "-3" and "-4" tell the
// kinds of failure apart.
TEST_F(Lib1Test, ZlibDecompressesWhatCPythonCompressed) {
    for (const zlib_case_t& c : zlib_cases) {
        SCOPED_TRACE(std::to_string(c.wbits) + " " + std::string(c.compressed).substr(0, 16));
        raised_t r = catch_raise([&] {
            qx_obj_t out = call(qx_module_zlib, "decompress", {BH(c.compressed), I(c.wbits)});
            EXPECT_TRUE(qx_obj_is_type(out, &qx_type_bytearray));
            EXPECT_EQ(hex_of(out), c.data);
        });
        EXPECT_EQ(r.type, nullptr) << r.message;
        std::string comp = unhex(c.compressed);
        // Every truncation and a flipped byte in the middle and in the trailer fail cleanly.
        for (size_t cut = 0; cut < comp.size(); cut += 1 + comp.size() / 40) {
            // The step of 1 + size / 40 keeps long streams to about 40 cuts, while streams under
            // 40 bytes are cut at every length. The first cut is 0, so empty input is covered as
            // well.
            qx_obj_t truncated = B(comp.substr(0, cut));
            EXPECT_RAISES(call(qx_module_zlib, "decompress", {truncated, I(c.wbits)}), qx_type_ValueError, "-3");
        }
        // A raw stream has no trailer to check, so these two cases are for wbits of 0 and up. A
        // changed last byte damages the trailer and gives -4, whereas reading intact data as the
        // other container fails at the header with -3.
        if (c.wbits >= 0 && comp.size() > 8) {
            std::string bad = comp;
            bad[bad.size() - 1] ^= 0x40;
            EXPECT_RAISES(call(qx_module_zlib, "decompress", {B(bad), I(c.wbits)}), qx_type_ValueError, "-4");
            EXPECT_RAISES(call(qx_module_zlib, "decompress", {B(comp), I(c.wbits == 0 ? 31 : 0)}),
                          qx_type_ValueError, "-3");
        }
        std::string flipped = comp;
        flipped[flipped.size() / 2] ^= 0x5a;
        // A changed byte in the middle may still decode, above all in a raw stream with no
        // checksum, so success is accepted here. If the call does raise, the type must be
        // ValueError.
        raised_t f = catch_raise([&] { call(qx_module_zlib, "decompress", {B(flipped), I(c.wbits)}); });
        if (f.type != nullptr) {
            EXPECT_EQ(f.type, &qx_type_ValueError) << f.message;
        }
    }
}

TEST_F(Lib1Test, HashlibAgreesWithCPython) {
    raised_t r = catch_raise([&] {
        for (const hash_case_t& c : hash_cases) {
            SCOPED_TRACE(std::string(c.name) + " " + c.data);
            std::string data = unhex(c.data);
            qx_obj_t whole = call(qx_module_hashlib, "new", {S(c.name), B(data)});
            qx_obj_t dest[2];
            // qx_load_method fills dest with the method and its self, ready for a call without
            // arguments. Asking for the digest twice shows that finishing the hash works on a copy
            // of the state or otherwise leaves the result repeatable.
            qx_load_method(whole, qstr_from_str("digest"), dest);
            EXPECT_EQ(hex_of(qx_call_method_n_kw(0, 0, dest)), c.digest);
            EXPECT_EQ(hex_of(qx_call_method_n_kw(0, 0, dest)), c.digest);
            qx_obj_t pieces = call(qx_module_hashlib, "new", {S(c.name)});
            qx_obj_t upd[3];
            // Feeds the same data in pieces of 7 bytes, so the ends of the pieces drift against
            // block sizes that are powers of two and partial blocks have to be buffered. The
            // argument goes in upd[2], after the method and self. Empty data makes no update call
            // and must still give the digest.
            for (size_t i = 0; i < data.size(); i += 7) {
                qx_load_method(pieces, qstr_from_str("update"), upd);
                upd[2] = B(data.substr(i, 7));
                qx_call_method_n_kw(1, 0, upd);
            }
            qx_load_method(pieces, qstr_from_str("digest"), dest);
            EXPECT_EQ(hex_of(qx_call_method_n_kw(0, 0, dest)), c.digest);
            EXPECT_EQ(qx_obj_get_int(qx_load_attr(pieces, qstr_from_str("digest_size"))), strlen(c.digest) / 2);
        }
    });
    EXPECT_EQ(r.type, nullptr) << r.message;
    for (const char* name : {"md5", "sha512", "SHA1", ""}) {
        EXPECT_RAISES(call(qx_module_hashlib, "new", {S(name)}), qx_type_ValueError, "Unsupported hash algorithm");
    }
}

}  // namespace
