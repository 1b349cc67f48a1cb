// The object word: encodings, the float rule and the type of each kind of word.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core_fixture.h"

namespace {

// Checks how values are packed into one object word and read back: float bit patterns against
// fixed words, a round trip, and the type found for each kind of word. Floats give up their two
// lowest bits, so only some values come back exactly.
uint32_t bits_of(float f) {
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

TEST(ObjWord, FloatWords) {
    struct Case {
        uint32_t bits;
        uint32_t word;
    };
    // The three NaNs share one word. Merely dropping the low bits of 0x7f800001 would leave
    // 0x7f800000, which is infinity.
    for (Case c : {Case{0x7f800000u, 0x2u}, Case{0xff800000u, 0x80000002u}, Case{0u, 0x80800002u},
                   Case{0x7fc00000u, 0x00400002u}, Case{0xffc00001u, 0x00400002u}, Case{0x7f800001u, 0x00400002u}}) {
        EXPECT_EQ(qx_float_bits_to_word(c.bits), c.word) << std::hex << c.bits;
        EXPECT_TRUE(qx_obj_is_float(qx_obj_from_word(c.word)));
    }
    for (float f : {1.0f, 0.5f, -2.0f, INFINITY}) {
        EXPECT_EQ(qx_obj_float_get(qx_obj_new_float(f)), f);
    }
    // The two lost low bits come back as a copy of bits 3..2.
    uint32_t b = bits_of(1.0f) | 0x0000000bu;
    // Here b is 0x3f80000b. Bits 1..0 are lost and bits 3..2, which are 10, fill their place,
    // giving 0x3f80000a.
    EXPECT_EQ(qx_float_word_to_bits(qx_float_bits_to_word(b)), (b & ~3u) | ((b >> 2) & 3u));
    EXPECT_TRUE(std::isnan(qx_obj_float_get(qx_obj_new_float(NAN))));
}

TEST(ObjWord, TypeOfEachKind) {
    struct Case {
        uintptr_t word;
        const qx_obj_type_t* type;
    };
    for (Case c : {Case{0x06, &qx_type_str}, Case{0x16, &qx_type_str}, Case{0x0e, &qx_type_NoneType},
                   Case{0x1e, &qx_type_bool}, Case{0x3e, &qx_type_bool}, Case{qx_word_small_int(-5), &qx_type_int},
                   Case{0x80800002u, &qx_type_float}}) {
        EXPECT_EQ(qx_obj_get_type(qx_obj_from_word(c.word)), c.type) << std::hex << c.word;
    }
    EXPECT_EQ(QX_OBJ_SMALL_INT_VALUE(QX_OBJ_NEW_SMALL_INT(QX_SMALL_INT_MIN)), QX_SMALL_INT_MIN);
    EXPECT_EQ(QX_OBJ_QSTR_VALUE(QX_OBJ_NEW_QSTR(QX_QSTR_len)), QX_QSTR_len);
    // Unlike the words above, this one is an address, and the type comes from the object it points
    // to.
    qx_obj_base_t obj{&qx_type_str};
    EXPECT_EQ(qx_obj_get_type(&obj), &qx_type_str);
}

}  // namespace
