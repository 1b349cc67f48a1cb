/*
 * Number text cores (see parsenum.h). Integers accumulate in a machine int
 * while they fit the small-int range; past it the digit run is handed back
 * whole for the big-int conversion, after this parser has already checked
 * that only whitespace follows.
 *
 * Decimal mantissas: zeros are deferred rather than multiplied in, so that
 * trailing zeros of a fraction never cost mantissa room and zeros of the
 * integer part become exponent once the mantissa is full. The mantissa takes
 * a digit only while below MANTISSA_LIMIT, which keeps x10+9 inside 32 bits.
 */
#include "py/parsenum.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {

constexpr uint32_t MANTISSA_LIMIT = 0x19999998;
constexpr int EXP_ACCUMULATE_MAX = 107374180;
constexpr intptr_t SMALL_INT_MAX = (intptr_t(1) << 30) - 1;

bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Digit value in bases up to 36, or 36 for anything else.
unsigned digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return unsigned(c - '0');
    }
    char lc = char(c | 0x20);
    if (lc >= 'a' && lc <= 'z') {
        return unsigned(lc - 'a') + 10;
    }
    return 36;
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c | 0x20) : c;
}

bool matches_word(const char *p, const char *end, const char *word) {
    for (; *word != '\0'; ++p, ++word) {
        if (p == end || lower(*p) != *word) {
            return false;
        }
    }
    return true;
}

const char *skip_space(const char *p, const char *end) {
    while (p < end && is_space(*p)) {
        ++p;
    }
    return p;
}

} // namespace

size_t qx_parse_num_base(const char *str, size_t len, unsigned *base) {
    unsigned b = *base;
    if (len >= 2 && str[0] == '0') {
        char c = lower(str[1]);
        struct prefix {
            char letter;
            unsigned base;
        };
        static constexpr prefix prefixes[] = {{'x', 16}, {'o', 8}, {'b', 2}};
        for (const prefix &p : prefixes) {
            if (c == p.letter && (b == 0 || b == p.base)) {
                *base = p.base;
                return 2;
            }
        }
        if (b == 0) {
            *base = 1;
            return 0;
        }
    }
    if (b == 0) {
        *base = 10;
    }
    return 0;
}

qx_parse_int_result_t qx_parse_num_integer_text(const char *str, size_t len, unsigned base) {
    const char *end = str + len;
    const char *p = skip_space(str, end);
    bool neg = false;
    if (p < end && (*p == '+' || *p == '-')) {
        neg = *p++ == '-';
    }
    p += qx_parse_num_base(p, size_t(end - p), &base);
    qx_parse_int_result_t res = {qx_parse_int_kind::SMALL, base, neg, 0, p, 0};
    const char *run = p;
    bool any_digit = false;
    bool big = false;
    intptr_t value = 0;
    for (; p < end; ++p) {
        if (*p == '_') {
            continue;
        }
        unsigned d = digit_value(*p);
        if (d >= base) {
            break;
        }
        any_digit = true;
        if (!big) {
            intptr_t next;
            if (__builtin_mul_overflow(value, intptr_t(base), &next) ||
                __builtin_add_overflow(next, intptr_t(d), &next) || next > SMALL_INT_MAX) {
                big = true;
            }
            value = next;
        }
    }
    const char *after = skip_space(p, end);
    if (!any_digit || after != end) {
        res.kind = qx_parse_int_kind::SYNTAX_ERROR;
        res.base = base == 1 ? 0 : base;
        return res;
    }
    if (big) {
        res.kind = qx_parse_int_kind::BIG;
        res.digits = run;
        res.digits_len = size_t(p - run);
        return res;
    }
    res.value = neg ? -value : value;
    return res;
}

namespace {

// Powers of five as floats, each the nearest to the exact value, computed at
// compile time from exact integers: a C library's powf may miss by an ulp,
// and a decimal's float, and so the shortest text that reads back as it,
// would then differ between C libraries. 5^56 and up overflow; 5^-65 and
// below round to zero.
constexpr int POW5_MAX = 55;
constexpr int POW5_MIN = -64;
constexpr int BIG_LIMBS = 6;  // 192 bits: 2^M for the smallest power, and 5^55

struct big_t {
    uint32_t w[BIG_LIMBS] = {};  // least significant first
};

constexpr void big_mul_small(big_t& b, uint32_t m) {
    uint64_t carry = 0;
    for (uint32_t& w : b.w) {
        carry += uint64_t(w) * m;
        w = uint32_t(carry);
        carry >>= 32;
    }
}

// b / d, rounded down; answers whether anything was left over.
constexpr bool big_div_small(big_t& b, uint32_t d) {
    uint64_t rem = 0;
    for (int i = BIG_LIMBS; i-- > 0;) {
        uint64_t cur = rem << 32 | b.w[i];
        b.w[i] = uint32_t(cur / d);
        rem = cur % d;
    }
    return rem != 0;
}

constexpr bool big_bit(const big_t& b, int i) {
    return i >= 0 && ((b.w[i / 32] >> (i % 32)) & 1) != 0;
}

constexpr int big_top_bit(const big_t& b) {
    for (int i = 32 * BIG_LIMBS; i-- > 0;) {
        if (big_bit(b, i)) {
            return i;
        }
    }
    return -1;
}

// The float nearest to q * 2^shift (ties to even), where `inexact` tells
// that q was rounded down from the exact value.
constexpr float big_to_float(const big_t& q, int shift, bool inexact) {
    int top = big_top_bit(q);
    // Bits below `drop` go: 24 remain, or fewer where the result is subnormal.
    int drop = top + shift < -126 ? -149 - shift : top - 23;
    uint32_t mant = 0;
    for (int i = top; i >= drop; --i) {
        mant = mant << 1 | uint32_t(big_bit(q, i));
    }
    bool half = big_bit(q, drop - 1);
    bool rest = inexact;
    for (int i = drop - 2; i >= 0 && !rest; --i) {
        rest = big_bit(q, i);
    }
    mant += uint32_t(half && (rest || (mant & 1) != 0));
    if (mant == 1u << 24) {
        mant >>= 1;
        ++drop;
    }
    int exp = drop + shift + 23;  // of the leading bit, for a normal result
    if (mant < 1u << 23) {
        return std::bit_cast<float>(mant);  // subnormal, or the smallest normal after a carry
    }
    if (exp > 127) {
        return std::numeric_limits<float>::infinity();
    }
    return std::bit_cast<float>(uint32_t(exp + 127) << 23 | (mant & 0x7FFFFF));
}

constexpr float pow5_exact(int k) {
    big_t b;
    b.w[0] = 1;
    if (k >= 0) {
        for (int i = 0; i < k; ++i) {
            big_mul_small(b, 5);
        }
        return big_to_float(b, 0, false);
    }
    // 2^m / 5^-k rounded down, with at least 26 bits: dividing by 5 one step
    // at a time rounds down just as one division would.
    int m = -7 * k / 3 + 28;  // 7/3 > log2(5)
    b.w[0] = 0;
    b.w[m / 32] = 1u << (m % 32);
    bool inexact = false;
    for (int i = 0; i < -k; ++i) {
        inexact = big_div_small(b, 5) || inexact;
    }
    return big_to_float(b, -m, inexact);
}

struct pow5_table_t {
    float f[POW5_MAX - POW5_MIN + 1] = {};
    constexpr pow5_table_t() {
        for (int k = POW5_MIN; k <= POW5_MAX; ++k) {
            f[k - POW5_MIN] = pow5_exact(k);
        }
    }
};

constexpr pow5_table_t pow5_table;
static_assert(pow5_table.f[-POW5_MIN] == 1.0f && pow5_table.f[-POW5_MIN + 10] == 9765625.0f);
static_assert(pow5_table.f[-POW5_MIN - 1] == 0.2f && pow5_table.f[0] > 0.0f);

float pow5(int k) {
    if (k > POW5_MAX) {
        return std::numeric_limits<float>::infinity();
    }
    return k < POW5_MIN ? 0.0f : pow5_table.f[k - POW5_MIN];
}

}  // namespace

float qx_decimal_exp(int dec_exp, float num) {
    if (dec_exp == 0 || num == 0.0f) {
        return num;
    }
    num = std::scalbn(num, dec_exp);
    // Up to 5^10 the power is exact, and dividing by it rounds once.
    if (dec_exp >= -10 && dec_exp < 0) {
        return num / pow5(-dec_exp);
    }
    return num * pow5(dec_exp);
}

namespace {

enum class section { INTEGER, FRACTION, EXPONENT };

struct decimal_state {
    section sec = section::INTEGER;
    uint32_t mantissa = 0;
    int exp = 0;
    bool exp_neg = false;
    int extra = 0;
    int int_zeros = 0;
    int frac_zeros = 0;
    bool any_digit = false;
};

void apply_deferred_zeros(decimal_state &s) {
    for (; s.int_zeros > 0; --s.int_zeros) {
        if (s.mantissa < MANTISSA_LIMIT) {
            s.mantissa *= 10;
        } else {
            ++s.extra;
        }
    }
    for (; s.frac_zeros > 0; --s.frac_zeros) {
        if (s.mantissa < MANTISSA_LIMIT) {
            s.mantissa *= 10;
            --s.extra;
        }
    }
}

void take_mantissa_digit(decimal_state &s, unsigned d) {
    bool in_fraction = s.sec == section::FRACTION;
    s.any_digit = true;
    if (d == 0 || s.mantissa >= MANTISSA_LIMIT) {
        ++(in_fraction ? s.frac_zeros : s.int_zeros);
        return;
    }
    apply_deferred_zeros(s);
    if (s.mantissa < MANTISSA_LIMIT) {
        s.mantissa = s.mantissa * 10 + d;
        s.extra -= in_fraction;
    } else if (!in_fraction) {
        ++s.extra;
    }
}

} // namespace

const char *qx_parse_float_internal(const char *str, size_t len, float *out) {
    const char *end = str + len;
    const char *p = str;
    decimal_state s;
    for (; p < end; ++p) {
        char c = *p;
        if (c >= '0' && c <= '9') {
            unsigned d = unsigned(c - '0');
            if (s.sec != section::EXPONENT) {
                take_mantissa_digit(s, d);
            } else if (s.exp <= EXP_ACCUMULATE_MAX) {
                s.exp = s.exp * 10 + int(d);
            }
        } else if (c == '_') {
            continue;
        } else if (c == '.' && s.sec == section::INTEGER) {
            s.sec = section::FRACTION;
        } else if ((c == 'e' || c == 'E') && s.sec != section::EXPONENT) {
            s.sec = section::EXPONENT;
            if (p + 1 < end && (p[1] == '+' || p[1] == '-')) {
                s.exp_neg = *++p == '-';
            }
            if (p + 1 == end) {
                return nullptr;
            }
        } else {
            break;
        }
    }
    if (p == str) {
        *out = 0.0f;
        return str;
    }
    // A point or an exponent alone is no number.
    if (!s.any_digit) {
        return nullptr;
    }
    int dec_exp = (s.exp_neg ? -s.exp : s.exp) + s.extra + s.int_zeros;
    *out = qx_decimal_exp(dec_exp, float(s.mantissa));
    return p;
}

namespace {

// One real part, after its sign: inf, nan or a decimal. Null when malformed;
// *read tells whether anything was consumed.
const char *parse_real(const char *p, const char *end, float *out, bool *read) {
    *read = true;
    if (end - p >= 3) {
        if (matches_word(p, end, "nan")) {
            *out = std::numeric_limits<float>::quiet_NaN();
            return p + 3;
        }
        if (matches_word(p, end, "inf")) {
            *out = std::numeric_limits<float>::infinity();
            return end - p >= 8 && matches_word(p, end, "infinity") ? p + 8 : p + 3;
        }
    }
    const char *q = qx_parse_float_internal(p, size_t(end - p), out);
    *read = q != p;
    return q;
}

} // namespace

qx_parse_decimal_result_t qx_parse_num_decimal_text(const char *str, size_t len, bool allow_imag, bool force_complex) {
    qx_parse_decimal_result_t res = {false, force_complex, 0.0f, 0.0f};
    const char *end = str + len;
    const char *p = str;
    bool have_real = false;
    for (;;) {
        p = skip_space(p, end);
        bool neg = false;
        if (p < end && (*p == '+' || *p == '-')) {
            neg = *p++ == '-';
        }
        float value;
        bool read;
        p = parse_real(p, end, &value, &read);
        if (p == nullptr) {
            return res;
        }
        bool imag = allow_imag && p < end && (*p == 'j' || *p == 'J');
        if (imag) {
            ++p;
            if (!read) {
                value = 1.0f;
                read = true;
            }
        }
        if (!read) {
            return res;
        }
        if (neg) {
            value = -value;
        }
        p = skip_space(p, end);
        if (imag) {
            res.imag = value;
            res.is_complex = true;
            res.ok = p == end;
            return res;
        }
        if (have_real) {
            // A forced second part must be the imaginary one.
            return res;
        }
        res.real = value;
        if (p == end) {
            res.ok = true;
            return res;
        }
        if (!force_complex) {
            return res;
        }
        have_real = true;
    }
}
