/*
 * Float formatting by search (see formatfloat.h). The decimal exponent and a
 * first mantissa come from single-precision scaling; each candidate is laid
 * out in full and read back. Candidates of one search keep the same number
 * of digit positions, the ones past the significant digits being zeros, so
 * a shorter mantissa never changes the text's width. Beyond 9 significant
 * digits a single carries no information, and those places print as zeros.
 *
 * Invariant: every candidate fits the buffer; the digit-count and width
 * limits derived from buf_size below guarantee it.
 */
#include "py/formatfloat.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "py/misc.h"
#include "py/parsenum.h"

namespace {

constexpr unsigned FLAG_EXP = 1;
constexpr unsigned FLAG_GENERAL = 2;
constexpr unsigned FLAG_FIXED = 4;
constexpr unsigned FLAG_LOWER = 0x20;
constexpr int MAX_SIG_DIGITS = 9;
constexpr int FIRST_TRY_DIGITS = 6;
constexpr int MAX_NUDGE_ROUNDS = 12;

uint32_t float_bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// The two lowest mantissa bits do not survive in an object word.
bool same_stored_float(float a, float b) {
    return (float_bits(a) & ~3u) == (float_bits(b) & ~3u);
}

uint32_t pow10u(int n) {
    uint32_t p = 1;
    while (n-- > 0) {
        p *= 10;
    }
    return p;
}

uint32_t round_half_up(float x) {
    x += 0.5f;
    return x >= 4294967040.0f ? 4294967040u : uint32_t(x);
}

int min_int(int a, int b) {
    return a < b ? a : b;
}

// Where one candidate's digits go: everything but the mantissa, its digit
// count and the zeros after it.
struct placement {
    char *buf;       // text start, after any sign
    char *digits_at; // after "0." and leading zeros already written
    int max_exp_zeros;
    int dec;         // digits before the point, minus 1
    bool point;      // false: the point is already written
    int e;
    unsigned flags;
};

char *write_exponent(char *p, int e, bool lower) {
    *p++ = lower ? 'e' : 'E';
    *p++ = e < 0 ? '-' : '+';
    int a = e < 0 ? -e : e;
    if (a > 99) {
        *p++ = char('0' + a / 100);
    }
    *p++ = char('0' + a / 10 % 10);
    *p++ = char('0' + a % 10);
    return p;
}

size_t qx_format_mantissa(uint32_t m, uint32_t cap, int n, int trailing_zeros, placement pl) {
    bool fixed = pl.flags & FLAG_FIXED, general = pl.flags & FLAG_GENERAL;
    if (m >= cap) {
        // Rounding carried into a new leading digit.
        if (fixed) {
            ++n;
            ++pl.dec;
        } else {
            m /= 10;
            ++pl.e;
        }
    }
    char *p = pl.digits_at;
    if (general && pl.e > 0 && pl.e < pl.max_exp_zeros) {
        pl.dec += pl.e;
        pl.e = 0;
        if (pl.dec + 1 > n) {
            trailing_zeros = pl.dec - n + 1;
        }
    } else if (general && pl.e >= -4 && pl.e < 0) {
        *p++ = '0';
        *p++ = '.';
        for (int k = 0; k < -pl.e - 1; ++k) {
            *p++ = '0';
        }
        for (int k = 0; k < -pl.e && n > 1 && m % 10 == 0; ++k) {
            m /= 10;
            --n;
        }
        pl.point = false;
        pl.e = 0;
    }
    char digits[MAX_SIG_DIGITS + 2];
    for (int i = n; i-- > 0; m /= 10) {
        digits[i] = char('0' + m % 10);
    }
    for (int i = 0; i < n + trailing_zeros; ++i) {
        if (pl.point && i == pl.dec + 1) {
            *p++ = '.';
        }
        *p++ = i < n ? digits[i] : '0';
    }
    if (general && std::memchr(pl.buf, '.', size_t(p - pl.buf)) != nullptr) {
        while (p[-1] == '0') {
            --p;
        }
        if (p[-1] == '.') {
            --p;
        }
    }
    if (!fixed && (pl.e != 0 || (pl.flags & FLAG_EXP))) {
        p = write_exponent(p, pl.e, pl.flags & FLAG_LOWER);
    }
    *p = '\0';
    return size_t(p - pl.buf);
}

int decimal_exponent(float f) {
    if (f == 0.0f) {
        return 0;
    }
    int bexp = int((float_bits(f) >> 23) & 0xFF);
    int e = int(float(bexp - 127) * 0.30103f);
    if (f >= 1.0f) {
        while (qx_decimal_exp(e + 1, 1.0f) <= f) {
            ++e;
        }
    } else {
        while (qx_decimal_exp(e, 1.0f) > f) {
            --e;
        }
    }
    return e;
}

size_t write_word(char *p, const char *word, bool upper) {
    size_t n = 0;
    for (; word[n] != '\0'; ++n) {
        p[n] = upper ? char(word[n] - 'a' + 'A') : word[n];
    }
    p[n] = '\0';
    return n;
}

// One digit count's search: lays out candidates until one reads back as f.
// Returns true with the text in place, or false leaving the best mantissa.
bool search(float f, int n, int total, int s, const placement &pl, uint32_t *best_m, size_t *len) {
    uint32_t cap = pow10u(n);
    uint32_t m;
    if (n <= FIRST_TRY_DIGITS || s <= 1) {
        m = round_half_up(qx_decimal_exp(s, f));
    } else if (n == 7 || s == 2) {
        m = 10 * round_half_up(qx_decimal_exp(s - 1, f));
    } else {
        m = 100 * round_half_up(qx_decimal_exp(s - 2, f));
    }
    auto read_back = [&](uint32_t cand) {
        *len = qx_format_mantissa(cand, cap, n, total - n, pl);
        float r = 0.0f;
        qx_parse_float_internal(pl.buf, *len, &r);
        return r;
    };
    float r = read_back(m);
    if (same_stored_float(r, f)) {
        return true;
    }
    *best_m = m;
    float best_diff = std::fabs(r - f);
    uint32_t step = n <= FIRST_TRY_DIGITS ? 1 : uint32_t(1) << (3 * n - 18);
    for (int round = 0; round < MAX_NUDGE_ROUNDS; ++round) {
        if (r < f) {
            m += step;
        } else {
            m = m >= step ? m - step : 0;
        }
        r = read_back(m);
        if (same_stored_float(r, f)) {
            return true;
        }
        float diff = std::fabs(r - f);
        if (diff < best_diff || (diff == best_diff && m % 10 == 0)) {
            *best_m = m;
            best_diff = diff;
        }
        if (step == 1) {
            break;
        }
        step >>= 1;
    }
    return false;
}

} // namespace

int qx_format_float(char *buf, size_t buf_size, char fmt, int prec, float f, char sign) {
    QX_REQUIRE(buf_size >= 19);
    char *text = buf;
    int size = int(buf_size);
    if (std::signbit(f) && !std::isnan(f)) {
        *text++ = '-';
        f = -f;
        --size;
    } else if (sign != 0) {
        *text++ = sign;
        --size;
    }
    bool upper = fmt >= 'A' && fmt <= 'Z';
    if (std::isnan(f) || f > FLT_MAX) {
        return int(text - buf + write_word(text, std::isnan(f) ? "nan" : "inf", upper));
    }
    char lf = char(fmt | 0x20);
    unsigned mode = lf == 'f' ? FLAG_FIXED : lf == 'g' ? FLAG_GENERAL : FLAG_EXP;
    if (prec < 0) {
        prec = 6;
    }
    int max_exp_zeros;
    if (prec == QX_FLOAT_REPR_PREC) {
        prec = MAX_SIG_DIGITS;
        max_exp_zeros = 16;
    } else {
        // A precision beyond the buffer gives the text the buffer's size
        // gives; held there, prec + e + 2 and prec + 1 cannot overflow.
        prec = min_int(prec, size);
        max_exp_zeros = min_int(prec, size - 3);
    }
    int e = decimal_exponent(f);
    if (mode != FLAG_FIXED && f != 0.0f &&
        round_half_up(qx_decimal_exp(FIRST_TRY_DIGITS - e - 1, f)) < pow10u(FIRST_TRY_DIGITS - 1)) {
        // Near the bottom of the range a power of ten can round onto f itself,
        // leaving e one too high: the text would start with a zero digit.
        --e;
    }

    int t;
    int lead = -1; // leading zeros written after "0." in fixed mode, -1 for none
    if (mode == FLAG_EXP) {
        t = prec + 1;
    } else if (mode == FLAG_GENERAL) {
        t = prec < 1 ? 1 : prec;
    } else if (e > 0 && size < prec + e + 2) {
        // The fixed text would not fit.
        mode = FLAG_GENERAL;
        t = prec + 1;
    } else {
        int frac = min_int(prec, size - 3);
        if (e >= 0) {
            t = e + 1 + frac;
        } else if (frac <= 2 || e >= -2) {
            t = frac + 1;
        } else {
            lead = min_int(-e, frac) - 2;
            t = frac - lead;
        }
    }
    int zeros = 0;
    if (t > MAX_SIG_DIGITS) {
        int room = size - MAX_SIG_DIGITS - (mode == FLAG_FIXED ? 3 : 7);
        zeros = min_int(t - MAX_SIG_DIGITS, room > 0 ? room : 0);
        t = MAX_SIG_DIGITS;
    }
    int total = t + zeros;

    placement pl = {text, text, max_exp_zeros, 0, true, 0, mode | (upper ? 0 : FLAG_LOWER)};
    if (lead >= 0) {
        *pl.digits_at++ = '0';
        *pl.digits_at++ = '.';
        for (int k = 0; k < lead; ++k) {
            *pl.digits_at++ = '0';
        }
        pl.point = false;
    } else if (mode == FLAG_FIXED && e >= 0) {
        pl.dec = e;
    } else if (mode != FLAG_FIXED) {
        pl.e = e;
    }
    uint32_t best_m = 0;
    size_t len = 0;
    for (int n = min_int(t, FIRST_TRY_DIGITS);; ++n) {
        int s;
        if (lead >= 0) {
            s = n + lead;
        } else if (mode == FLAG_FIXED) {
            s = e >= 0 ? n - e - 1 : n - 1;
        } else {
            s = n - e - 1;
        }
        if (search(f, n, total, s, pl, &best_m, &len)) {
            break;
        }
        if (n >= t) {
            len = qx_format_mantissa(best_m, pow10u(n), n, total - n, pl);
            break;
        }
    }
    return int(text - buf + len);
}
