// Binary packing against CPython's struct: single fields in every byte order,
// native alignment across fields, half precision both ways, and the refusals.
#include <cmath>
#include <cstring>

#include "py/binary.h"
#include "seq_test.h"
// The tables need the case types above.
#include "seq_cases.h"

namespace {

using BinaryTest = TypesTest;

// Packs one field at offset 0 of a zeroed buffer and returns the hex of just the bytes the cursor
// moved over. Base and cursor start equal, so native alignment has nothing to pad here; padding
// between fields is tested separately.
std::string pack(char st, char code, qx_obj_t v) {
    uint8_t buf[16] = {};
    uint8_t* p = buf;
    qx_binary_set_val(st, code, v, buf, &p);
    return hex_of(buf, static_cast<size_t>(p - buf));
}

// Inverse of hex_of for the expected strings: "003c" gives {0x00, 0x3c}. Digits are taken two at a
// time, so an odd last digit would be dropped and an empty string gives an empty vector.
std::vector<uint8_t> bytes_of_hex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

TEST_F(BinaryTest, SingleFieldsPackAndUnpackAsCPython) {
    for (const pack_case_t& c : pack_cases) {
        SCOPED_TRACE(std::string(1, c.struct_type) + c.code + " " + text_of(c.value));
        EXPECT_EQ(pack(c.struct_type, c.code, obj_of(c.value)), c.hex);
        std::vector<uint8_t> bytes = bytes_of_hex(c.hex);
        const uint8_t* p = bytes.data();
        // The reader gets the base and a cursor of its own; the check on p below proves that it
        // consumed exactly the bytes the writer produced.
        qx_obj_t back = qx_binary_get_val(c.struct_type, c.code, bytes.data(), &p);
        EXPECT_EQ(repr(back), text_of(c.value));
        EXPECT_EQ(p, bytes.data() + bytes.size());
    }
}

// Each character of fmt is one field, paired with the value at the same index. The base stays at
// buf while the cursor moves, since padding is worked out from the offset between them.
TEST_F(BinaryTest, NativeFieldsAlignToTheirSizeFromTheBase) {
    for (const multi_pack_case_t& c : multi_pack_cases) {
        SCOPED_TRACE(std::string(1, c.struct_type) + c.fmt);
        uint8_t buf[64] = {};
        uint8_t* p = buf;
        size_t n = strlen(c.fmt);
        for (size_t i = 0; i < n; ++i) {
            qx_binary_set_val(c.struct_type, c.fmt[i], obj_of(c.values[i]), buf, &p);
        }
        // The hex includes the padding, and the zeroed buffer makes any skipped bytes read as 00.
        EXPECT_EQ(hex_of(buf, static_cast<size_t>(p - buf)), c.hex);
        // Reading starts again from the base, so the reader has to skip the same padding to find
        // the later fields.
        const uint8_t* q = buf;
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(repr(qx_binary_get_val(c.struct_type, c.fmt[i], buf, &q)), text_of(c.values[i]));
        }
    }
}

TEST_F(BinaryTest, HalfPrecisionAgreesWithCPython) {
    for (const half_case_t& c : half_read_cases) {
        // Exact comparison is right because a float holds each half value without rounding. A NaN
        // row could not go in these tables, as NaN compares unequal to itself.
        EXPECT_EQ(qx_binary_half_to_float(c.half), static_cast<float>(c.value)) << std::hex << c.half;
    }
    for (const half_case_t& c : half_write_cases) {
        EXPECT_EQ(qx_binary_float_to_half(static_cast<float>(c.value)), c.half) << c.value;
    }
}

// Ties show the rounding: just below 2.0 halves are 2^-10 apart, so 1.99951171875 (2 - 2^-11) lies
// midway and goes up to 0x4000. 65520 is midway between 65504, the largest half, and 65536, so it
// becomes infinity. The 1e-8 rows underflow to zero but keep their sign.
TEST_F(BinaryTest, HalfPrecisionRoundsHalfUpAndSaturatesToInfinity) {
    struct {
        float value;
        uint16_t half;
    } cases[] = {
        {1.0f, 0x3c00},           {1e6f, 0x7c00},         {-1e6f, 0xfc00},       {1e-8f, 0x0000},
        {-1e-8f, 0x8000},         {1.99951171875f, 0x4000}, {3.9990234375f, 0x4400}, {65520.0f, 0x7c00},
        {6.1005353927612305e-05f, 0x0400},  // the largest subnormal rounds up to the smallest normal
        {3.0517578125e-05f, 0x0200},        // 2^-15, exponent 112: a subnormal half
        {INFINITY, 0x7c00},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qx_binary_float_to_half(c.value), c.half) << c.value;
    }
    EXPECT_TRUE(std::isnan(qx_binary_half_to_float(qx_binary_float_to_half(NAN))));
    EXPECT_EQ(pack('<', 'e', qx_obj_new_float(1.0f)), "003c");
}

// The host's SSE conversions are exact IEEE ones: the oracle for the bit-level
// double fields, over the edges (subnormals both ways, ties, overflow, NaN) and
// a sweep of patterns from every exponent.
TEST_F(BinaryTest, DoubleFieldsConvertAsTheFpuWould) {
    // Zero-extends a float's 32 bits or copies a double's 64, so both can be compared as integers.
    // Unlike ==, this tells -0.0 from 0.0.
    auto bits_of = [](auto v) {
        uint64_t b = 0;
        memcpy(&b, &v, sizeof v);
        return b;
    };
    auto double_of = [](uint64_t b) {
        double d;
        memcpy(&d, &b, sizeof d);
        return d;
    };
    std::vector<uint64_t> doubles = {
        0, uint64_t{1} << 63, 1, 0x36a0000000000000,  // 2^-149: the smallest float subnormal
        0x3690000000000000,                          // 2^-150: a tie that rounds to zero
        0x3690000000000001, 0x36a8000000000000,      // just above that tie; 1.5 * 2^-149 rounds to even
        0x380fffffffffffff, 0x3ff0000010000000,      // below the smallest normal; a tie at 1
        0x3ff0000030000000, 0x47efffffefffffff,      // a tie that rounds up; just below float max's rounding edge
        0x47efffffe0000000, 0x47effffff0000000,      // max float; a tie that overflows to infinity
        0x7ff0000000000000, 0xfff0000000000000, 0x7ff8000000000000, 0x7ff0000000000001,
        0x7fefffffffffffff, 0x0010000000000000,
    };
    // The exponent field runs in steps of 7 from 0 to 2044, with the sign clear, so infinities,
    // NaNs and negative values come from the list above alone.
    for (uint64_t e = 0; e < 2048; e += 7) {
        doubles.push_back((e << 52) | (0x9e3779b97f4a7c15 >> 12));
        // A float drops the low 29 bits of a double's fraction, so bit 28 alone is exactly half a
        // float step: a tie wherever the result is a normal float.
        doubles.push_back((e << 52) | 0x0000000010000000);
    }
    for (uint64_t d : doubles) {
        float got = qx_binary_double_to_float(d);
        float want = static_cast<float>(double_of(d));
        // For NaN only the kind is compared, not the payload bits.
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got)) << std::hex << d;
            continue;
        }
        EXPECT_EQ(bits_of(got), bits_of(want)) << std::hex << d;
    }
    for (uint32_t f : {0u, 0x80000000u, 1u, 0x807fffffu, 0x00400000u, 0x3f800000u, 0x7f7fffffu, 0x7f800000u,
                       0xff800000u, 0x7fc00001u, 0x0d5f3b2au, 0xc4d2a1f0u}) {
        float v;
        memcpy(&v, &f, sizeof v);
        EXPECT_EQ(qx_binary_float_to_double(v), bits_of(static_cast<double>(v))) << std::hex << f;
    }
    // 0.375 is 1.5 * 2^-2, or 0x3fd8000000000000 as a double, stored low byte first.
    EXPECT_EQ(pack('<', 'd', qx_obj_new_float(0.375f)), "000000000000d83f");
}

TEST_F(BinaryTest, RefusalsNameTheirCause) {
    EXPECT_RAISES(qx_binary_get_size('!', 'h', nullptr), qx_type_ValueError, "bad typecode");
    EXPECT_RAISES(qx_binary_get_size('<', QX_BYTEARRAY_TYPECODE, nullptr), qx_type_ValueError, "bad typecode");
    EXPECT_RAISES(qx_binary_get_size('@', 'z', nullptr), qx_type_ValueError, "bad typecode");
    // The values sit just outside each range: 65536 is one past the largest unsigned 2-byte value,
    // and 1 << 31 one past the largest signed 4-byte one.
    EXPECT_RAISES(pack('<', 'H', I(65536)), qx_type_OverflowError, "value would overflow a 2 byte buffer");
    EXPECT_RAISES(pack('<', 'B', I(-1)), qx_type_OverflowError, "can't convert negative int to unsigned");
    EXPECT_RAISES(pack('>', 'i', I(1ll << 31)), qx_type_OverflowError, "value would overflow a 4 byte buffer");
    EXPECT_RAISES(pack('<', 'h', qx_obj_new_float(1.5f)), qx_type_TypeError, "can't convert float to int");
    EXPECT_EQ(pack('>', 'h', I(-2)), "fffe");
}

TEST_F(BinaryTest, MachineIntsFillWideFieldsWithTheirSign) {
    uint8_t buf[8];
    // The value is 4 bytes wide and the field 8, so the upper half has to be filled with the sign:
    // ff for -2, 00 for 0x01020304. A 2-byte field instead keeps the low bytes, 03 04, with no
    // overflow raised.
    qx_binary_set_int(8, buf, 4, static_cast<qx_uint_t>(-2), false);
    EXPECT_EQ(hex_of(buf, 8), "feffffffffffffff");
    qx_binary_set_int(8, buf, 4, 0x01020304u, true);
    EXPECT_EQ(hex_of(buf, 8), "0000000001020304");
    qx_binary_set_int(2, buf, 4, 0x01020304u, true);
    EXPECT_EQ(hex_of(buf, 2), "0304");
    const uint8_t src[3] = {0x80, 0x00, 0x01};
    // Read as signed big-endian, 80 00 01 is 0x800001 - 0x1000000 = -0x7fffff; read as unsigned
    // little-endian, the same bytes give 0x010080.
    EXPECT_EQ(qx_binary_get_int(3, true, true, src), -0x7fffff);
    EXPECT_EQ(qx_binary_get_int(3, false, false, src), 0x010080);
}

}  // namespace
