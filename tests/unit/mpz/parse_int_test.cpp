/*
 * Integer text: the parser's verdict for each text, and for big values the
 * digit run it hands on, finished here by the integer engine as the int
 * type does. Expectations are CPython's int(text, base) except where the
 * firmware deliberately accepts more (a leading underscore).
 */
#include <gtest/gtest.h>

#include <string>

#include "py/mpz.h"
#include "py/parsenum.h"

namespace {

// "error N" for a syntax error naming base N, else the value in decimal.
std::string parse_int(const std::string &text, unsigned base) {
    qx_parse_int_result_t r = qx_parse_num_integer_text(text.data(), text.size(), base);
    if (r.kind == qx_parse_int_kind::SYNTAX_ERROR) {
        return "error " + std::to_string(r.base);
    }
    if (r.kind == qx_parse_int_kind::SMALL) {
        return std::to_string(r.value);
    }
    mpz_t z;
    mpz_init_zero(&z);
    size_t used = mpz_set_from_str(&z, r.digits, r.digits_len, r.neg, r.base);
    std::string buf(r.digits_len * 6 + 4, '\0');
    buf.resize(mpz_as_str_inpl(&z, 10, nullptr, 'a', 0, buf.data()));
    mpz_deinit(&z);
    EXPECT_EQ(used, r.digits_len) << text;
    return "big " + buf;
}

TEST(ParseInteger, Texts) {
    struct tcase {
        const char *text;
        unsigned base;
        const char *want;
    };
    const tcase cases[] = {
        {"  0x1F ", 16, "31"},
        {"0x1f", 0, "31"},
        {"0X1F", 0, "31"},
        {"0x1F", 10, "error 10"},
        {"010", 0, "error 0"},
        {"00", 0, "0"},
        {"0", 0, "0"},
        {"010", 10, "10"},
        {"0b101", 0, "5"},
        {"0o17", 8, "15"},
        {"0b1", 16, "177"},
        {"z", 36, "35"},
        {"Z", 36, "35"},
        {"_1", 10, "1"},
        {"1_000", 10, "1000"},
        {" -12 ", 10, "-12"},
        {"+7", 10, "7"},
        {"12", 8, "10"},
        {"8", 8, "error 8"},
        {"", 10, "error 10"},
        {"-", 10, "error 10"},
        {"0x", 16, "error 16"},
        {"1 2", 10, "error 10"},
        {"12a", 10, "error 10"},
        {"\t\n42\r\f\v", 10, "42"},
        {"1073741823", 10, "1073741823"},
        {"-1073741823", 10, "-1073741823"},
        {"1073741824", 10, "big 1073741824"},
        {"-1073741824", 10, "big -1073741824"},
        {"2147483647", 10, "big 2147483647"},
        {"4294967296", 10, "big 4294967296"},
        {"zzzzzzzz", 36, "big 2821109907455"},
        {"12345678901234567890", 10, "big 12345678901234567890"},
        {" -0x_ffff_ffff_ff ", 0, "big -1099511627775"},
        {"99999999999999999999x", 10, "error 10"},
        {"99999999999999999999 ", 10, "big 99999999999999999999"},
    };
    for (const tcase &c : cases) {
        EXPECT_EQ(parse_int(c.text, c.base), c.want) << '"' << c.text << "\" base " << c.base;
    }
}

TEST(ParseInteger, BasePrefix) {
    struct tcase {
        const char *text;
        unsigned base_in;
        size_t prefix;
        unsigned base_out;
    };
    const tcase cases[] = {
        {"0x10", 0, 2, 16}, {"0o10", 0, 2, 8}, {"0b10", 0, 2, 2}, {"0x10", 8, 0, 8},
        {"010", 0, 0, 1},   {"0", 0, 0, 10},   {"10", 0, 0, 10},  {"0b", 16, 0, 16},
    };
    for (const tcase &c : cases) {
        unsigned base = c.base_in;
        EXPECT_EQ(qx_parse_num_base(c.text, std::char_traits<char>::length(c.text), &base), c.prefix) << c.text;
        EXPECT_EQ(base, c.base_out) << c.text;
    }
}

} // namespace
