// Formatted printing against CPython's % operator (a generated table) and the
// padding rules that have no CPython counterpart.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "capture.h"
#include "py/print.h"

namespace {

// The conversion in fmt decides which field is the argument: text for 's', number for the rest.
struct printf_case {
    const char* fmt;
    long long number;
    const char* text;
    const char* expected;
};

constexpr printf_case printf_cases[] = {
#include "printf_cases.h"
};

// Keeps the last letter of the format, so "%05d" gives 'd'. Letters after the conversion would be
// taken for it, so a row's format must not have any. A format without letters gives 0, which lands
// in the unsigned default of the switch.
char conversion_of(const char* fmt) {
    char c = 0;
    for (const char* p = fmt; *p; p++) {
        // isalpha is undefined for negative values, which a plain char above 0x7F can have.
        if (isalpha(static_cast<unsigned char>(*p))) {
            c = *p;
        }
    }
    return c;
}

TEST(Printf, AgreesWithCPythonPercentOperator) {
    for (const printf_case& c : printf_cases) {
        capture out;
        int n = 0;
        // A variadic call does no conversion to the type the format expects, so the table's long
        // long has to be narrowed here to what the conversion reads.
        switch (conversion_of(c.fmt)) {
            case 's':
                n = qx_printf(&out.print, c.fmt, c.text);
                break;
            case 'd':
            case 'c':
                n = qx_printf(&out.print, c.fmt, static_cast<int>(c.number));
                break;
            default:
                n = qx_printf(&out.print, c.fmt, static_cast<unsigned>(c.number));
                break;
        }
        EXPECT_EQ(out.text, c.expected) << c.fmt << " of " << (c.text ? c.text : std::to_string(c.number));
        EXPECT_EQ(n, static_cast<int>(strlen(c.expected))) << c.fmt;
    }
}

TEST(Printf, ConversionsWithoutCPythonCounterpart) {
    struct {
        const char* fmt;
        const char* expected;
    } cases[] = {
        {"%b|%5b|%-6b.", "true|false|true  ."},
        {"100%% done", "100% done"},
        {"%s", "(null)"},
        {"%.*s|%.*s", "he|"},
        {"%ld", "-5"},
        {"%p %P %10p", "0x12ab 0x12AB         0x      12ab"},
        {"tail %", "tail "},
    };
    // A capture's printer points at the text inside that same capture, so the array is filled in
    // place; a copy would still write to the source's text.
    capture out[7];
    qx_printf(&out[0].print, cases[0].fmt, 1, 0, 1);
    qx_printf(&out[1].print, cases[1].fmt);
    qx_printf(&out[2].print, cases[2].fmt, static_cast<const char*>(nullptr));
    // The star takes the precision from the arguments: 2 cuts "hello" to "he", and -3 prints
    // nothing of "hi", where C would ignore a negative precision.
    qx_printf(&out[3].print, cases[3].fmt, 2, "hello", -3, "hi");
    qx_printf(&out[4].print, cases[4].fmt, -5L);
    void* p = reinterpret_cast<void*>(0x12ab);
    // Width 10 applies twice in "%10p": eight spaces before "0x", then six before "12ab".
    qx_printf(&out[5].print, cases[5].fmt, p, p, p);
    qx_printf(&out[6].print, cases[6].fmt);
    for (size_t i = 0; i < 7; i++) {
        EXPECT_EQ(out[i].text, cases[i].expected) << cases[i].fmt;
    }
}

TEST(PrintStrn, PadsWithSeparatorPatternsAndAligns) {
    constexpr unsigned comma = ',' << QX_PF_FLAG_SEP_POS;
    constexpr unsigned under = '_' << QX_PF_FLAG_SEP_POS;
    struct {
        const char* text;
        unsigned flags;
        char fill;
        int width;
        std::string expected;
    } cases[] = {
        {"1,234", comma, '0', 9, "0,001,234"},
        {"1,234", comma, '0', 8, "0,001,234"},  // never starts with a separator
        {"1,234", comma, '0', 7, "001,234"},
        {"1,234", comma, '0', 12, "0,000,001,234"},
        {"1_abcd", under, '0', 11, "0_0001_abcd"},
        {"1_abcd", under, '0', 10, "0_0001_abcd"},
        {"1_abcd", under, '0', 16, "0_0000_0001_abcd"},
        {"ab", QX_PF_FLAG_CENTER_ADJUST, ' ', 5, " ab  "},
        {"ab", QX_PF_FLAG_LEFT_ADJUST, '*', 4, "ab**"},
        {"ab", 0, '*', 4, "**ab"},
        {"ab", 0, '0', 20, "000000000000000000ab"},
        {"ab", 0, ' ', 40, std::string(38, ' ') + "ab"},
        {"toolong", 0, ' ', 3, "toolong"},
    };
    // Zero padding continues the digit groups, three for the comma and four for the underscore.
    // "1,234" at width 8 would begin with a comma, so one more zero makes it nine characters.
    // Centring "ab" in 5 leaves three spaces, and the odd one goes to the right.
    for (const auto& c : cases) {
        capture out;
        int n = qx_print_strn(&out.print, c.text, strlen(c.text), c.flags, c.fill, c.width);
        EXPECT_EQ(out.text, c.expected) << c.text << " width " << c.width;
        EXPECT_EQ(n, static_cast<int>(out.text.size()));
    }
}

}  // namespace
