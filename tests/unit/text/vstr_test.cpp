// vstr: the growth rule, UTF-8 encoding of code points (checked against
// CPython's encoder through fixed byte strings) and the edit operations' edges.
#include <gtest/gtest.h>

#include <string>

#include "py/vstr.h"

namespace {

// Takes the length from len, since buf need not be terminated and may hold zero bytes.
std::string text(const vstr_t& v) {
    return std::string(v.buf, v.len);
}

TEST(Vstr, GrowsByTheRoundedRuleFromOneByte) {
    vstr_t v;
    vstr_init(&v, 0);
    EXPECT_EQ(v.alloc, 1u);
    vstr_add_strn(&v, "0123456789", 10);
    // The ten bytes needed round down to 8, and 24 on top gives 32.
    EXPECT_EQ(v.alloc, 32u);
    vstr_add_len(&v, 30);
    EXPECT_EQ(v.alloc, 64u);  // 40 rounded down to 40, plus 24
    EXPECT_EQ(v.len, 40u);
    // Extending reserves room without using it, so alloc goes from 64 to 94 while len stays at 40.
    vstr_extend(&v, 30);
    EXPECT_EQ(v.alloc, 94u);  // exactly 30 more
    EXPECT_EQ(v.len, 40u);
    vstr_clear(&v);
}

TEST(Vstr, EncodesCodePointsAsUtf8) {
    vstr_t v;
    vstr_init(&v, 4);
    // The values sit on both sides of the points where the encoding gets longer: 0x7F and 0x80,
    // 0x7FF and 0x800, 0xFFFF and 0x10000. 0x10FFFF is the highest code point.
    for (uint32_t c : {0x41u, 0x7Fu, 0x80u, 0xE9u, 0x7FFu, 0x800u, 0x20ACu, 0xFFFFu, 0x10000u, 0x1F600u, 0x10FFFFu}) {
        vstr_add_char(&v, c);
    }
    // bytes of "A\x7f\x80\xe9\u07ff\u0800\u20ac\uffff\U00010000\U0001f600\U0010ffff".encode()
    EXPECT_EQ(text(v),
              "A\x7f\xc2\x80\xc3\xa9\xdf\xbf\xe0\xa0\x80\xe2\x82\xac\xef\xbf\xbf\xf0\x90\x80\x80\xf0\x9f\x98\x80"
              "\xf4\x8f\xbf\xbf");
    vstr_clear(&v);
}

TEST(Vstr, EditsClampAtTheEnds) {
    vstr_t v;
    vstr_init(&v, 8);
    vstr_add_str(&v, "abcdef");
    vstr_ins_blank_bytes(&v, 100, 2);  // past the end: appended
    v.buf[6] = v.buf[7] = '-';
    EXPECT_EQ(text(v), "abcdef--");
    vstr_ins_blank_bytes(&v, 1, 1);
    v.buf[1] = '+';
    EXPECT_EQ(text(v), "a+bcdef--");
    vstr_cut_out_bytes(&v, 2, 3);
    EXPECT_EQ(text(v), "a+ef--");
    // Position 6 equals the length, so there is nothing to cut; the next call starts inside the
    // text and is cut short at its end.
    vstr_cut_out_bytes(&v, 6, 1);
    EXPECT_EQ(text(v), "a+ef--");
    vstr_cut_out_bytes(&v, 3, 100);
    EXPECT_EQ(text(v), "a+e");
    vstr_cut_tail_bytes(&v, 100);
    EXPECT_EQ(v.len, 0u);
    EXPECT_STREQ(vstr_null_terminated_str(&v), "");
    vstr_clear(&v);
}

TEST(Vstr, NullTerminationGrowsAFullBufferByOneByte) {
    vstr_t v;
    vstr_init_len(&v, 5);
    memcpy(v.buf, "hello", 5);
    vstr_add_str(&v, "!!!");
    size_t alloc = v.alloc;
    // Filling the buffer exactly makes len equal to alloc, the state in which the terminator has
    // no room and one more byte must be allocated.
    vstr_add_len(&v, alloc - v.len);
    EXPECT_EQ(v.len, v.alloc);
    vstr_null_terminated_str(&v);
    EXPECT_EQ(v.alloc, alloc + 1);
    EXPECT_EQ(v.buf[v.len], '\0');
    vstr_clear(&v);
}

TEST(Vstr, FixedBufferFillsToTheLastByte) {
    char buf[4];
    vstr_t v;
    // Three characters and the terminator take up all four bytes. The storage belongs to the stack
    // array, so no vstr_clear follows.
    vstr_init_fixed_buf(&v, sizeof(buf), buf);
    vstr_add_str(&v, "abc");
    EXPECT_STREQ(vstr_null_terminated_str(&v), "abc");
    EXPECT_EQ(v.buf, buf);
}

}  // namespace
