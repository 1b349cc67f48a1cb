/*
 * The code record's number encodings and prelude fields, checked against the
 * byte sequences the format fixes and by round trips over value ranges.
 */
#include <gtest/gtest.h>

#include <vector>

#include "py/bc.h"

namespace {

using bytes = std::vector<uint8_t>;

// Each byte carries seven bits of the value, so the eight-byte buffer holds values below 2 to the
// 56th; a larger test value needs a larger buffer.
bytes enc_uint(size_t v) {
    uint8_t b[8];
    return bytes(b, b + qx_encode_uint(b, v));
}

bytes enc_sint(intptr_t v) {
    uint8_t b[8];
    return bytes(b, b + qx_encode_sint(b, v));
}

TEST(Encoding, UintKnownForms) {
    struct {
        size_t v;
        bytes b;
    } cases[] = {{0, {0x00}}, {127, {0x7f}}, {128, {0x81, 0x00}}, {300, {0x82, 0x2c}}, {16384, {0x81, 0x80, 0x00}}};
    // The most significant group comes first, and the high bit marks that more follow: 300 is 2 *
    // 128 + 44, giving 0x82 and then 0x2c.
    for (auto& c : cases) {
        EXPECT_EQ(enc_uint(c.v), c.b) << c.v;
    }
}

TEST(Encoding, UintRoundTrip) {
    // The values sit on both sides of the points where the encoding grows by a byte, 127 to 128
    // and 0x3fff to 0x4000.
    for (size_t v : {size_t{0}, size_t{1}, size_t{127}, size_t{128}, size_t{0x3fff}, size_t{0x4000}, size_t{0xffffffff}}) {
        bytes b = enc_uint(v);
        EXPECT_EQ(b.size(), qx_encode_uint_len(v));
        EXPECT_EQ(qx_decode_uint_value(b.data()), v);
        EXPECT_EQ(qx_decode_uint_skip(b.data()), b.data() + b.size());
    }
}

TEST(Encoding, SignedKnownForms) {
    struct {
        intptr_t v;
        bytes b;
    } cases[] = {{48, {0x30}}, {-17, {0x6f}}, {64, {0x80, 0x40}}, {-1, {0x7f}}, {-65, {0xff, 0x3f}},
                 {63, {0x3f}}, {-64, {0x40}}};
    // Bit 6 of the first byte is the sign. A lone 0x40 therefore means -64, and 64 needs a leading
    // 0x80 group to stay positive.
    for (auto& c : cases) {
        EXPECT_EQ(enc_sint(c.v), c.b) << c.v;
    }
}

TEST(Encoding, SignedRoundTripMinimal) {
    // The stride samples about 215,000 values out of 2 to the 31st. Pairing v with -v - 1, its
    // bitwise complement, tries the same bit pattern under both signs.
    for (intptr_t v = -(intptr_t{1} << 30); v < (intptr_t{1} << 30); v += 9973) {
        for (intptr_t w : {v, -v - 1}) {
            bytes b = enc_sint(w);
            const uint8_t* p = b.data();
            EXPECT_EQ(qx_decode_sint(&p), w);
            EXPECT_EQ(p, b.data() + b.size());
            // Minimal: dropping the leading group must change the value.
            if (b.size() > 1) {
                bytes shorter(b.begin() + 1, b.end());
                const uint8_t* q = shorter.data();
                EXPECT_NE(qx_decode_sint(&q), w);
            }
        }
    }
}

TEST(Encoding, PreludeRoundTrip) {
    struct {
        size_t s, e, f, a, k, d, info, cell;
    } cases[] = {
        {1, 0, 0, 0, 0, 0, 3, 0},      {16, 1, 0, 3, 0, 0, 5, 1},      {17, 0, 0x1f, 4, 2, 1, 63, 0},
        {300, 5, 0x0d, 9, 7, 3, 64, 2}, {70000, 255, 0x10, 255, 255, 255, 4000, 300},
    };
    // The state count is stored less one, so 16 still fits the four bits of the first byte and 17
    // does not. Likewise an information size of 63 fits one size byte and 64 spills over.
    for (auto& c : cases) {
        uint8_t buf[32];
        size_t n = qx_bc_encode_signature(buf, c.s, c.e, c.f, c.a, c.k, c.d);
        // The size field must follow the signature directly, as the decoder reads both in one
        // pass.
        n += qx_bc_encode_size(buf + n, c.info, c.cell);
        const uint8_t* ip = buf;
        qx_bc_prelude_t p;
        qx_bc_decode_prelude(&ip, &p);
        EXPECT_EQ(ip, buf + n);
        EXPECT_EQ(p.n_state, c.s);
        EXPECT_EQ(p.n_exc_stack, c.e);
        EXPECT_EQ(p.scope_flags, c.f);
        EXPECT_EQ(p.n_pos_args, c.a);
        EXPECT_EQ(p.n_kwonly_args, c.k);
        EXPECT_EQ(p.n_def_pos_args, c.d);
        EXPECT_EQ(p.n_info, c.info);
        EXPECT_EQ(p.n_cell, c.cell);
    }
}

TEST(Encoding, SignatureBitLayout) {
    uint8_t buf[16];
    // n_state 5 (S 4), E 1, A 2: one byte 0b0_0100_1_10.
    ASSERT_EQ(qx_bc_encode_signature(buf, 5, 1, 0, 2, 0, 0), 1u);
    EXPECT_EQ(buf[0], 0x26);
    // A generator flag needs a second byte with F in bit 6.
    ASSERT_EQ(qx_bc_encode_signature(buf, 1, 0, QX_SCOPE_FLAG_GEN_BODY, 0, 0, 0), 2u);
    // Only the continuation bit is set, because a state count of 1 is stored as zero.
    EXPECT_EQ(buf[0], 0x80);
    EXPECT_EQ(buf[1], 0x40);
    // Size: C 1, I 5 in one byte.
    ASSERT_EQ(qx_bc_encode_size(buf, 5, 1), 1u);
    // The cell count takes the lowest bit and the information size sits above it: 5 * 2 + 1 is
    // 0x0b.
    EXPECT_EQ(buf[0], 0x0b);
}

TEST(Encoding, LineTable) {
    // bytes 3 lines 1; bytes 0 lines 199 (two-byte form); bytes 4 lines 2.
    const uint8_t table[] = {0x23, 0x80, 199, 0x44};
    struct {
        size_t off, line;
    } cases[] = {{0, 1}, {2, 1}, {3, 201}, {6, 201}, {7, 203}, {100, 203}};
    for (auto& c : cases) {
        EXPECT_EQ(qx_bc_get_line(table, table + sizeof table, c.off), c.line) << c.off;
    }
}

TEST(Encoding, JumpOperands) {
    struct {
        bytes b;
        bool is_signed;
        intptr_t off;
    } cases[] = {{{0x00}, true, -64}, {{0x7f}, true, 63}, {{0x80, 0x00}, true, -0x4000},
                 {{0xff, 0xff}, true, 0x3fff}, {{0x7f}, false, 127}, {{0x80, 0x01}, false, 128}};
    // Here the low seven bits come first, unlike the other numbers. Signed offsets are stored with
    // a bias, 64 in the short form and 0x4000 in the long one, so 0x7f is 127 - 64 = 63.
    for (auto& c : cases) {
        const uint8_t* p = c.b.data();
        EXPECT_EQ(qx_bc_decode_jump(&p, c.is_signed), c.off);
        EXPECT_EQ(p, c.b.data() + c.b.size());
    }
}

}  // namespace
