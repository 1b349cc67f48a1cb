/*
 * Float parsing and formatting against an exact float32 model: cases.py
 * writes decimal texts with their nearest single, and singles with CPython's
 * formatting of their exact value where the two formatters agree by design.
 * repr texts go the other way: they are made here and judged by
 * check_repr.py. Behaviour that deliberately differs from CPython (9
 * significant digits at most, the 30-bit word tolerance, the buffer-driven
 * switch to general notation) is pinned by checked-in tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "py/formatfloat.h"
#include "py/parsenum.h"

namespace {

// The tests call the decimal parser and the float formatter through thin wrappers and compare the
// results as raw 32-bit words or exact texts. The parameterised test reads case lines from one
// Python script, dispatches them by their first word, and collects its own repr texts in a file
// that a second script judges. The remaining tests need no Python: they use fixed tables, one
// subnormal value and the host's double pow.
constexpr size_t PRINT_BUF = 33; // the float printer's buffer

// Comparing words instead of floats keeps 0.0 and -0.0 apart and makes every differing bit count.
uint32_t bits_of(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

float float_of(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

std::string format(char fmt, int prec, float f, char sign = 0) {
    char buf[PRINT_BUF];
    int n = qx_format_float(buf, sizeof buf, fmt, prec, f, sign);
    // The returned length must match the terminated text, so the formatter has to end its output
    // with a NUL inside the 33 bytes.
    EXPECT_EQ(size_t(n), std::strlen(buf));
    return buf;
}

std::string repr(float f) {
    return format('g', QX_FLOAT_REPR_PREC, f);
}

qx_parse_decimal_result_t parse(const std::string &s, bool imag = false, bool complex = false) {
    return qx_parse_num_decimal_text(s.data(), s.size(), imag, complex);
}

// Returns what the script wrote to standard output. A pipe that cannot be opened or a non-zero
// exit fails the test, but the function still returns, so callers have to cope with empty or
// partial text.
std::string run_python(const std::string &args) {
    std::string cmd = std::string("/usr/bin/python3 ") + FLOAT_TEST_DIR + "/" + args;
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    if (p == nullptr) {
        ADD_FAILURE() << "cannot run " << cmd;
        return out;
    }
    char chunk[4096];
    // The pipe is read to its end before pclose, so the script can write all its output and its
    // exit status reflects a complete run.
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, p)) > 0;) {
        out.append(chunk, n);
    }
    EXPECT_EQ(pclose(p), 0) << cmd;
    return out;
}

// Neighbouring floats of one sign have neighbouring words, so the difference counts representable
// steps: 0x3F800000 and 0x3F800002 are two apart. Words of different sign, zeros included, get the
// largest distance.
uint32_t ulps_apart(uint32_t a, uint32_t b) {
    if ((a >> 31) != (b >> 31)) {
        return UINT32_MAX;
    }
    return a > b ? a - b : b - a;
}

class FloatAgainstModel : public ::testing::TestWithParam<int> {};

TEST_P(FloatAgainstModel, ParseFormatAndRepr) {
    std::istringstream lines(run_python("cases.py " + std::to_string(GetParam())));
    // Seed and process id are part of the name, so the two seeds and parallel runs do not
    // overwrite each other's file.
    std::string path = ::testing::TempDir() + "repr_" + std::to_string(GetParam()) + "_" +
                       std::to_string(::getpid()) + ".txt";
    std::ofstream reprs(path);
    int failures = 0, seen = 0;
    auto fail = [&](const std::string &line, const std::string &got) {
        // Only the first 20 failures are printed, but all are counted for the check at the end.
        if (++failures <= 20) {
            ADD_FAILURE() << line << "\n  got: " << got;
        }
    };
    for (std::string line; std::getline(lines, line); ++seen) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "parse") {
            std::string text;
            uint32_t want, tol;
            in >> text >> want >> tol;
            qx_parse_decimal_result_t r = parse(text);
            if (!r.ok || ulps_apart(bits_of(r.real), want) > tol) {
                fail(line, r.ok ? std::to_string(bits_of(r.real)) : "syntax error");
            }
        } else if (kind == "format") {
            std::string fmt, sign, want;
            int prec;
            uint32_t bits;
            in >> fmt >> prec >> sign >> bits >> want;
            // Fields are split at whitespace, so a space inside an expected text arrives as an
            // underscore and is put back here.
            for (char &c : want) {
                c = c == '_' ? ' ' : c;
            }
            // The sign field is spelled out for the same reason: 0 means no sign character, S a
            // space, and anything else a plus.
            char sc = sign == "0" ? 0 : sign == "S" ? ' ' : '+';
            std::string got = format(fmt[0], prec, float_of(bits), sc);
            if (got != want) {
                fail(line, got);
            }
        } else if (kind == "repr") {
            uint32_t bits;
            in >> bits;
            float f = float_of(bits);
            std::string text = repr(f);
            reprs << bits << " " << text << "\n";
            // Our own parser must take the text back to the same stored word.
            qx_parse_decimal_result_t r = parse(text);
            // The two lowest bits are masked off on both sides, so only the upper 30 bits have to
            // survive the round trip.
            if (!r.ok || (bits_of(r.real) & ~3u) != (bits & ~3u)) {
                fail(line, text);
            }
        }
    }
    // Closing flushes the texts, which the second script could otherwise find incomplete.
    reprs.close();
    // Without this check a generator that printed nothing would leave no failures and let the test
    // pass.
    ASSERT_GT(seen, 1000) << "the case generator produced too little";
    EXPECT_EQ(failures, 0);
    // The checker must print nothing, so any text it does print appears in the failure message.
    EXPECT_EQ(run_python("check_repr.py " + path), "");
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Seeds, FloatAgainstModel, ::testing::Values(1, 2));

// Where the formatter deliberately differs from CPython's double formatting.
TEST(FormatFloat, CheckedInTexts) {
    struct tcase {
        char fmt;
        int prec;
        float f;
        char sign;
        const char *want;
    };
    // With 'f' and six decimals, 1e30 would need 31 digits, a point and 6 more digits, 38
    // characters in a 33-byte buffer, hence 1e+30. The case with 30 decimals takes 32 characters
    // plus the NUL and just fits. Digits past the formatter's precision are zeros: 0.1f is really
    // about 0.1000000015 but prints as 0.1000000000. The sign of a NaN is dropped, while a
    // requested plus is kept.
    const tcase cases[] = {
        {'g', QX_FLOAT_REPR_PREC, 0.1f, 0, "0.1"},
        {'g', QX_FLOAT_REPR_PREC, 1.0f / 3.0f, 0, "0.3333333"},
        {'g', QX_FLOAT_REPR_PREC, 1e15f, 0, "1000000000000000"},
        {'g', QX_FLOAT_REPR_PREC, 1e16f, 0, "1e+16"},
        {'g', QX_FLOAT_REPR_PREC, -0.0f, 0, "-0"},
        {'g', QX_FLOAT_REPR_PREC, 1.0f, 0, "1"},
        {'f', 10, 0.1f, 0, "0.1000000000"},
        {'e', 6, 0.0f, 0, "0.000000e+00"},
        {'e', 12, 1.5f, 0, "1.500000000000e+00"},
        {'g', 6, 0.0001f, 0, "0.0001"},
        {'g', 6, 0.00001f, 0, "1e-05"},
        {'g', 6, 123456789.0f, 0, "1.23457e+08"},
        {'g', 6, 0.0f, 0, "0"},
        {'f', 6, 1e30f, 0, "1e+30"},
        {'f', 6, 1.5f, 0, "1.500000"},
        {'f', 20, 0.001f, 0, "0.00100000000000000000"},
        {'f', 30, 1e-5f, 0, "0.000010000000000000000000000000"},
        {'e', 3, 1e-42f, 0, "1.001e-42"},
        {'E', 2, 12345.0f, '+', "+1.23E+04"},
        {'g', 6, NAN, 0, "nan"},
        {'g', 6, -NAN, 0, "nan"},
        {'G', 6, -NAN, '+', "+NAN"},
        {'f', 6, INFINITY, 0, "inf"},
        {'F', 6, -INFINITY, 0, "-INF"},
        {'e', 2, 1e38f, 0, "1.00e+38"},
    };
    for (const tcase &c : cases) {
        EXPECT_EQ(format(c.fmt, c.prec, c.f, c.sign), c.want) << c.fmt << c.prec << " " << c.want;
    }
}

TEST(FormatFloat, SubnormalReprReadsBack) {
    // Subnormals are multiples of about 1.4e-45, and the one nearest to 1e-40 is about
    // 9.99995e-41, hence the digits and the exponent expected below.
    std::string text = repr(1e-40f);
    EXPECT_EQ(text.rfind("9.99", 0), 0u) << text;
    EXPECT_NE(text.find("e-41"), std::string::npos) << text;
    qx_parse_decimal_result_t r = parse(text);
    EXPECT_EQ(bits_of(r.real) & ~3u, bits_of(1e-40f) & ~3u);
}

// Decimal scaling takes its powers of five from a table of its own, so that
// parsing and printing do not depend on the C library's powf (newlib's on
// the board misses by an ulp where glibc's does not). The oracle: each power
// from the host's double pow (exact enough that rounding it to a float is
// the nearest float), applied as the scaling applies it.
TEST(ParseDecimal, PowersOfFiveAreTheNearestFloats) {
    for (int k = -80; k <= 70; ++k) {
        float five = static_cast<float>(std::pow(5.0, k));
        // For k from -10 to -1 the scaling divides by 5^-k. The largest divisor, 5^10 = 9765625,
        // is below 2^24 and so exact as a float, which leaves the division as the only rounding.
        // Outside that range the rounded 5^k is multiplied by 2^k.
        float want = k >= -10 && k < 0 ? std::ldexp(1.0f, k) / static_cast<float>(std::pow(5.0, -k))
                                       : std::ldexp(1.0f, k) * five;
        EXPECT_EQ(bits_of(qx_decimal_exp(k, 1.0f)), bits_of(want)) << "10^" << k;
    }
}

TEST(ParseDecimal, EdgeTexts) {
    struct tcase {
        const char *text;
        bool imag, complex;
        bool ok;
        float real, imag_part;
    };
    // Out-of-range values are not syntax errors: 4e38 exceeds the largest float, about 3.4e38, and
    // becomes infinity, and 1e-50 becomes zero. The twelve-digit exponents check that accumulating
    // the exponent does not wrap round. A number needs at least one digit, except that a lone j
    // counts as 1j, and in a complex text the imaginary part comes last.
    const tcase cases[] = {
        {"1_0.5", false, false, true, 10.5f, 0},
        {" 1.5 ", false, false, true, 1.5f, 0},
        {".5", false, false, true, 0.5f, 0},
        {"5.", false, false, true, 5.0f, 0},
        {"-2.5e-3", false, false, true, -2.5e-3f, 0},
        {"1e-50", false, false, true, 0.0f, 0},
        {"3e38", false, false, true, 3e38f, 0},
        {"4e38", false, false, true, INFINITY, 0},
        {"1e129", false, false, true, INFINITY, 0},
        {"1e999999999999", false, false, true, INFINITY, 0},
        {"1e-999999999999", false, false, true, 0.0f, 0},
        {"inf", false, false, true, INFINITY, 0},
        {"-Infinity", false, false, true, -INFINITY, 0},
        {"000000000000000000001", false, false, true, 1.0f, 0},
        {"0.000000000000000000000000000001", false, false, true, 1e-30f, 0},
        {"1e", false, false, false, 0, 0},
        {"1e+", false, false, false, 0, 0},
        {"infinit", false, false, false, 0, 0},
        {"", false, false, false, 0, 0},
        {"-", false, false, false, 0, 0},
        {".", false, false, false, 0, 0},
        {"e5", false, false, false, 0, 0},
        {"-.e1", false, false, false, 0, 0},
        {"1.5.", false, false, false, 0, 0},
        {"1j", false, false, false, 0, 0},
        {"2j", true, false, true, 0, 2.0f},
        {"j", true, false, true, 0, 1.0f},
        {"-J", true, false, true, 0, -1.0f},
        {"1+2j", true, true, true, 1.0f, 2.0f},
        {"1.5-2.5j", true, true, true, 1.5f, -2.5f},
        {" 3 ", true, true, true, 3.0f, 0},
        {"1+2", true, true, false, 0, 0},
        {"1j+2", true, true, false, 0, 0},
        {"1+2j", true, false, false, 0, 0},
    };
    for (const tcase &c : cases) {
        qx_parse_decimal_result_t r = parse(c.text, c.imag, c.complex);
        EXPECT_EQ(r.ok, c.ok) << '"' << c.text << '"';
        // The values are compared only after a successful parse that was also expected.
        if (r.ok && c.ok) {
            EXPECT_EQ(bits_of(r.real), bits_of(c.real)) << c.text;
            EXPECT_EQ(bits_of(r.imag), bits_of(c.imag_part)) << c.text;
            // Asking for complex marks the result as complex even without an imaginary part, as
            // with " 3 ".
            EXPECT_EQ(r.is_complex, c.imag_part != 0 || c.complex) << c.text;
        }
    }
    // NaN stands apart from the table because only its kind is checked here, not its sign or
    // payload bits.
    qx_parse_decimal_result_t nan = parse("-NaN");
    EXPECT_TRUE(nan.ok && std::isnan(nan.real));
}

} // namespace
