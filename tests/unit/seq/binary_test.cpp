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

std::string pack(char st, char code, qx_obj_t v) {
    uint8_t buf[16] = {};
    uint8_t* p = buf;
    qx_binary_set_val(st, code, v, buf, &p);
    return hex_of(buf, static_cast<size_t>(p - buf));
}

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
        qx_obj_t back = qx_binary_get_val(c.struct_type, c.code, bytes.data(), &p);
        EXPECT_EQ(repr(back), text_of(c.value));
        EXPECT_EQ(p, bytes.data() + bytes.size());
    }
}

TEST_F(BinaryTest, NativeFieldsAlignToTheirSizeFromTheBase) {
    for (const multi_pack_case_t& c : multi_pack_cases) {
        SCOPED_TRACE(std::string(1, c.struct_type) + c.fmt);
        uint8_t buf[64] = {};
        uint8_t* p = buf;
        size_t n = strlen(c.fmt);
        for (size_t i = 0; i < n; ++i) {
            qx_binary_set_val(c.struct_type, c.fmt[i], obj_of(c.values[i]), buf, &p);
        }
        EXPECT_EQ(hex_of(buf, static_cast<size_t>(p - buf)), c.hex);
        const uint8_t* q = buf;
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(repr(qx_binary_get_val(c.struct_type, c.fmt[i], buf, &q)), text_of(c.values[i]));
        }
    }
}

TEST_F(BinaryTest, HalfPrecisionAgreesWithCPython) {
    for (const half_case_t& c : half_read_cases) {
        EXPECT_EQ(qx_binary_half_to_float(c.half), static_cast<float>(c.value)) << std::hex << c.half;
    }
    for (const half_case_t& c : half_write_cases) {
        EXPECT_EQ(qx_binary_float_to_half(static_cast<float>(c.value)), c.half) << c.value;
    }
}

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

TEST_F(BinaryTest, RefusalsNameTheirCause) {
    EXPECT_RAISES(qx_binary_get_size('!', 'h', nullptr), qx_type_ValueError, "bad typecode");
    EXPECT_RAISES(qx_binary_get_size('<', QX_BYTEARRAY_TYPECODE, nullptr), qx_type_ValueError, "bad typecode");
    EXPECT_RAISES(qx_binary_get_size('@', 'z', nullptr), qx_type_ValueError, "bad typecode");
    EXPECT_RAISES(pack('<', 'H', I(65536)), qx_type_OverflowError, "value would overflow a 2 byte buffer");
    EXPECT_RAISES(pack('<', 'B', I(-1)), qx_type_OverflowError, "can't convert negative int to unsigned");
    EXPECT_RAISES(pack('>', 'i', I(1ll << 31)), qx_type_OverflowError, "value would overflow a 4 byte buffer");
    EXPECT_RAISES(pack('<', 'h', qx_obj_new_float(1.5f)), qx_type_TypeError, "can't convert float to int");
    EXPECT_EQ(pack('>', 'h', I(-2)), "fffe");
}

TEST_F(BinaryTest, MachineIntsFillWideFieldsWithTheirSign) {
    uint8_t buf[8];
    qx_binary_set_int(8, buf, 4, static_cast<qx_uint_t>(-2), false);
    EXPECT_EQ(hex_of(buf, 8), "feffffffffffffff");
    qx_binary_set_int(8, buf, 4, 0x01020304u, true);
    EXPECT_EQ(hex_of(buf, 8), "0000000001020304");
    qx_binary_set_int(2, buf, 4, 0x01020304u, true);
    EXPECT_EQ(hex_of(buf, 2), "0304");
    const uint8_t src[3] = {0x80, 0x00, 0x01};
    EXPECT_EQ(qx_binary_get_int(3, true, true, src), -0x7fffff);
    EXPECT_EQ(qx_binary_get_int(3, false, false, src), 0x010080);
}

}  // namespace
