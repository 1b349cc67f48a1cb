/*
 * The integer engine. Magnitudes are worked on as bare digit arrays by the
 * mpn_ helpers (each returns the normalised length of its result); the mpz_
 * operations add signs, sizing and aliasing on top.
 *
 * Sizing: every digit count derived from a user value (shift counts, text and
 * byte lengths, products) is computed so that it cannot wrap the machine word,
 * and mpz_need_dig refuses counts the 30-bit alloc field cannot hold, through
 * the allocator's MemoryError. A huge shift or power therefore fails cleanly
 * instead of writing past a short array.
 *
 * Aliasing: an operation reads its operands' digit pointers only after the
 * destination has been grown, since growing may move the array of an operand
 * that is the destination itself. Loops that can overwrite an operand run in
 * the direction that reads each digit before it is written.
 *
 * Speed: the long loops (multiply rows, sums, differences, the division's
 * multiply-and-subtract) take two digits a step as one word, with 64-bit
 * intermediates; the stored layout stays 16-bit digits throughout. Text is
 * read and written a digit's worth of characters at a time (four in base 10).
 *
 * Checkpoints: every loop whose length grows with the square of a size (the
 * rows of a product, the digits of a quotient, the passes of a conversion
 * to or from text) runs the VM's checkpoint once a step: the board's
 * background work runs and a keyboard interrupt or reload is raised there.
 * What such a raise leaves half made is unreachable garbage.
 */
#include "py/mpz.h"

#include <cstring>

#include "py/misc.h"
#include "py/runtime.h"

namespace {

constexpr unsigned DIG_SIZE = 16;
constexpr mpz_dbl_dig_t DIG_MASK = 0xFFFF;
constexpr size_t MAX_DIG = (size_t(1) << 30) - 1;

size_t ceil_div(size_t n, size_t d) {
    return n / d + (n % d != 0);
}

// ---- magnitudes ----

size_t mpn_remove_trailing_zeros(const mpz_dig_t *dig, size_t len) {
    while (len > 0 && dig[len - 1] == 0) {
        --len;
    }
    return len;
}

int mpn_cmp(const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen) {
    if (alen != blen) {
        return alen > blen ? 1 : -1;
    }
    for (size_t i = alen; i-- > 0;) {
        if (a[i] != b[i]) {
            return a[i] > b[i] ? 1 : -1;
        }
    }
    return 0;
}

// Two adjacent digits as one double digit, the first one low: on a
// little-endian machine that is a plain (possibly unaligned) word access.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "digit pairs are read as words");

mpz_dbl_dig_t digit_pair(const mpz_dig_t *d) {
    mpz_dbl_dig_t v;
    std::memcpy(&v, d, sizeof v);
    return v;
}

void put_digit_pair(mpz_dig_t *d, mpz_dbl_dig_t v) {
    std::memcpy(d, &v, sizeof v);
}

// The digits of a from i to alen into dest, with c (1 to add, -1 to
// subtract, or 0) passed up from digit i; returns what is left of c. Once c
// is spent the rest is a copy, or nothing when dest is a.
mpz_dbl_dig_signed_t pass_up(mpz_dig_t *dest, const mpz_dig_t *a, size_t i, size_t alen, mpz_dbl_dig_signed_t c) {
    for (; c != 0 && i < alen; ++i) {
        c += a[i];
        dest[i] = mpz_dig_t(c);
        c >>= DIG_SIZE;
    }
    if (dest != a && i < alen) {
        std::memcpy(dest + i, a + i, (alen - i) * sizeof(mpz_dig_t));
    }
    return c;
}

// a + b with alen >= blen; dest has room for alen + 1. Digit pairs go
// through 64-bit sums, a pair a step.
size_t mpn_add(mpz_dig_t *dest, const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen) {
    mpz_dbl_dig_t carry = 0;
    size_t i = 0;
    for (; i + 2 <= blen; i += 2) {
        uint64_t t = uint64_t(digit_pair(a + i)) + digit_pair(b + i) + carry;
        put_digit_pair(dest + i, mpz_dbl_dig_t(t));
        carry = mpz_dbl_dig_t(t >> 32);
    }
    if (i < blen) {
        carry += mpz_dbl_dig_t(a[i]) + b[i];
        dest[i] = mpz_dig_t(carry);
        carry >>= DIG_SIZE;
        ++i;
    }
    if (pass_up(dest, a, i, alen, mpz_dbl_dig_signed_t(carry)) != 0) {
        dest[alen] = 1;
        return alen + 1;
    }
    return alen;
}

// a - b with |a| >= |b|; dest has room for alen.
size_t mpn_sub(mpz_dig_t *dest, const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen) {
    mpz_dbl_dig_t borrow = 0;
    size_t i = 0;
    for (; i + 2 <= blen; i += 2) {
        // A difference below zero wraps, setting the top bit.
        uint64_t t = uint64_t(digit_pair(a + i)) - digit_pair(b + i) - borrow;
        put_digit_pair(dest + i, mpz_dbl_dig_t(t));
        borrow = mpz_dbl_dig_t(t >> 63);
    }
    if (i < blen) {
        mpz_dbl_dig_t t = mpz_dbl_dig_t(a[i]) - b[i] - borrow;
        dest[i] = mpz_dig_t(t);
        borrow = t >> 31;
        ++i;
    }
    pass_up(dest, a, i, alen, -mpz_dbl_dig_signed_t(borrow));
    return mpn_remove_trailing_zeros(dest, alen);
}

// Right shift by n bits; dest may be src.
size_t mpn_shr(mpz_dig_t *dest, const mpz_dig_t *src, size_t len, size_t n) {
    size_t n_dig = n / DIG_SIZE;
    unsigned n_bit = n % DIG_SIZE;
    if (n_dig >= len) {
        return 0;
    }
    size_t out = len - n_dig;
    const mpz_dig_t *from = src + n_dig;
    for (size_t i = 0; i + 1 < out; ++i) {
        dest[i] = mpz_dig_t(digit_pair(from + i) >> n_bit);
    }
    dest[out - 1] = mpz_dig_t(from[out - 1] >> n_bit);
    return mpn_remove_trailing_zeros(dest, out);
}

// Left shift by n bits into dest sized len + ceil(n / 16); dest may be src.
size_t mpn_shl(mpz_dig_t *dest, const mpz_dig_t *src, size_t len, size_t n) {
    size_t n_dig = n / DIG_SIZE;
    unsigned n_bit = n % DIG_SIZE;
    mpz_dbl_dig_t above = 0;
    for (size_t i = len; i > 0; --i) {
        mpz_dbl_dig_t d = src[i - 1];
        if (n_bit != 0) {
            dest[i + n_dig] = mpz_dig_t((above << n_bit) | (d >> (DIG_SIZE - n_bit)));
        } else {
            dest[i - 1 + n_dig] = mpz_dig_t(d);
        }
        above = d;
    }
    if (n_bit != 0) {
        dest[n_dig] = mpz_dig_t(above << n_bit);
    }
    std::memset(dest, 0, n_dig * sizeof(mpz_dig_t));
    return mpn_remove_trailing_zeros(dest, len + n_dig + (n_bit != 0));
}

// One schoolbook row: dest[0, len) = a[0, len) * m, plus dest's own digits
// when Accumulate; returns the carry digit. Two digits take one 32 x 32 ->
// 64-bit product per step, which the machine does in one instruction: a
// digit pair times m plus a destination pair plus the carry stays below
// 2^48, so the carry out still fits a digit.
template <bool Accumulate>
mpz_dig_t mpn_mul_row(mpz_dig_t *dest, const mpz_dig_t *a, size_t len, mpz_dbl_dig_t m) {
    mpz_dbl_dig_t carry = 0;
    size_t i = 0;
    for (; i + 2 <= len; i += 2) {
        uint64_t t = uint64_t(digit_pair(a + i)) * m + carry;
        if (Accumulate) {
            t += digit_pair(dest + i);
        }
        put_digit_pair(dest + i, mpz_dbl_dig_t(t));
        carry = mpz_dbl_dig_t(t >> 32);
    }
    if (i < len) {
        carry += mpz_dbl_dig_t(a[i]) * m + (Accumulate ? dest[i] : 0);
        dest[i] = mpz_dig_t(carry);
        carry >>= DIG_SIZE;
    }
    return mpz_dig_t(carry);
}

// Adds 1 to the magnitude; dest has room for one more digit.
size_t mpn_increment(mpz_dig_t *dig, size_t len) {
    for (size_t i = 0; i < len; ++i) {
        if (++dig[i] != 0) {
            return len;
        }
    }
    dig[len] = 1;
    return len + 1;
}

// ---- storage ----

void mpz_need_dig(mpz_t *z, size_t n) {
    if (n < MPZ_NUM_DIG_FOR_INT) {
        n = MPZ_NUM_DIG_FOR_INT;
    }
    if (z->dig != nullptr && z->alloc >= n) {
        return;
    }
    QX_REQUIRE(!z->fixed_dig);
    if (n > MAX_DIG) {
        m_malloc_fail(m_array_bytes(sizeof(mpz_dig_t), n));
    }
    if (z->dig == nullptr) {
        z->dig = static_cast<mpz_dig_t *>(m_malloc_without_collect(n * sizeof(mpz_dig_t)));
    } else {
        z->dig = static_cast<mpz_dig_t *>(m_realloc(z->dig, n * sizeof(mpz_dig_t)));
    }
    z->alloc = n;
}

void mpz_set_len(mpz_t *z, size_t len, bool neg) {
    z->len = len;
    z->neg = len != 0 && neg;
}

void mpz_set_one(mpz_t *z) {
    mpz_need_dig(z, 1);
    z->dig[0] = 1;
    mpz_set_len(z, 1, false);
}

// A private copy of src when it is the destination about to be rewritten.
struct operand_copy {
    const mpz_t *val;
    mpz_t *owned;
};

operand_copy copy_if_aliased(const mpz_t *src, const mpz_t *dest1, const mpz_t *dest2) {
    if ((src == dest1 || src == dest2) && src->len != 0) {
        mpz_t *c = mpz_clone(src);
        return {c, c};
    }
    return {src, nullptr};
}

// ---- bitwise ----

enum class bitop { AND, OR, XOR };

// Two's complement of one digit, on the fly: invert and add the running carry.
mpz_dig_t complement_digit(mpz_dig_t d, mpz_dbl_dig_t *carry) {
    mpz_dbl_dig_t t = (~mpz_dbl_dig_t(d) & DIG_MASK) + *carry;
    *carry = t >> DIG_SIZE;
    return mpz_dig_t(t);
}

void mpz_bitwise(mpz_t *dest, const mpz_t *a, const mpz_t *b, bitop op) {
    if (a->len < b->len) {
        const mpz_t *t = a;
        a = b;
        b = t;
    }
    bool an = a->neg, bn = b->neg;
    bool rn = op == bitop::AND ? (an && bn) : op == bitop::OR ? (an || bn) : (an != bn);
    size_t alen = a->len, blen = b->len;
    mpz_need_dig(dest, alen + (an || bn));
    const mpz_dig_t *ad = a->dig, *bd = b->dig;
    mpz_dbl_dig_t ca = 1, cb = 1, cr = 1;
    for (size_t i = 0; i < alen; ++i) {
        mpz_dig_t x = an ? complement_digit(ad[i], &ca) : ad[i];
        mpz_dig_t bi = i < blen ? bd[i] : 0;
        mpz_dig_t y = bn ? complement_digit(bi, &cb) : bi;
        mpz_dig_t r = op == bitop::AND ? (x & y) : op == bitop::OR ? (x | y) : (x ^ y);
        dest->dig[i] = rn ? complement_digit(r, &cr) : r;
    }
    size_t len = alen;
    if (rn && cr != 0) {
        dest->dig[len++] = 1;
    }
    mpz_set_len(dest, mpn_remove_trailing_zeros(dest->dig, len), rn);
}

// ---- division ----

unsigned leading_zeros(mpz_dig_t d) {
    return unsigned(__builtin_clz(d)) - (32 - DIG_SIZE);
}

// The divisor's digits as if shifted left by s < 16 bits, read one after
// another from the bottom: each needs the digit below it, which is kept.
struct shifted_divisor {
    const mpz_dig_t *den;
    unsigned s;

    // Digit i, given the raw digit below it (0 for the lowest).
    mpz_dbl_dig_t at(size_t i, mpz_dbl_dig_t below) const {
        // A shift by 16 of a 16-bit value is 0, so s == 0 needs no branch.
        return ((mpz_dbl_dig_t(den[i]) << s) | (below >> (DIG_SIZE - s))) & DIG_MASK;
    }

    // Digits i and i + 1 as one double digit; the bits shifted out of the
    // top are those the next pair takes from its digit below.
    mpz_dbl_dig_t pair_at(size_t i, mpz_dbl_dig_t below) const {
        return (digit_pair(den + i) << s) | (below >> (DIG_SIZE - s));
    }
};

// Left shift by s < 16 bits that keeps the length: the top digit must have
// room for the bits shifted into it.
void shl_bits_within(mpz_dig_t *dig, size_t len, unsigned s) {
    if (s == 0) {
        return;
    }
    for (size_t i = len; i-- > 1;) {
        dig[i] = mpz_dig_t((digit_pair(dig + i - 1) << s) >> DIG_SIZE);
    }
    dig[0] = mpz_dig_t(mpz_dbl_dig_t(dig[0]) << s);
}

// num[0, len] -= qhat * divisor, num[len] being the top digit; returns the
// final borrow (0, or -1 when qhat was too large). A pair of digits a step:
// qhat times a divisor pair plus the carry stays below 2^48, and a
// difference below zero wraps, setting the top bit.
mpz_dbl_dig_signed_t mul_sub(mpz_dig_t *num, shifted_divisor d, size_t len, mpz_dbl_dig_t qhat) {
    mpz_dbl_dig_t borrow = 0, mcarry = 0, below = 0;
    size_t i = 0;
    for (; i + 2 <= len; i += 2) {
        uint64_t p = uint64_t(qhat) * d.pair_at(i, below) + mcarry;
        below = d.den[i + 1];
        mcarry = mpz_dbl_dig_t(p >> 32);
        uint64_t t = uint64_t(digit_pair(num + i)) - mpz_dbl_dig_t(p) - borrow;
        put_digit_pair(num + i, mpz_dbl_dig_t(t));
        borrow = mpz_dbl_dig_t(t >> 63);
    }
    for (; i <= len; ++i) {
        mpz_dbl_dig_t p = mcarry;
        if (i < len) {
            p += qhat * d.at(i, below);
        }
        mcarry = p >> DIG_SIZE;
        mpz_dbl_dig_t t = mpz_dbl_dig_t(num[i]) - (p & DIG_MASK) - borrow;
        num[i] = mpz_dig_t(t);
        borrow = t >> 31;
    }
    return -mpz_dbl_dig_signed_t(borrow);
}

// num[0, len] += divisor; returns the carry out of the top digit.
mpz_dbl_dig_t add_back(mpz_dig_t *num, shifted_divisor d, size_t len) {
    mpz_dbl_dig_t carry = 0, below = 0;
    for (size_t i = 0; i < len; ++i) {
        carry += mpz_dbl_dig_t(num[i]) + d.at(i, below);
        below = d.den[i];
        num[i] = mpz_dig_t(carry);
        carry >>= DIG_SIZE;
    }
    carry += num[len];
    num[len] = mpz_dig_t(carry);
    return carry >> DIG_SIZE;
}

// Long division by one digit d <= 65536 from the top; quo may be num.
// Returns the remainder.
inline __attribute__((always_inline)) mpz_dbl_dig_t mpn_div_digit(mpz_dig_t *quo, const mpz_dig_t *num, size_t len,
                                                                  mpz_dbl_dig_t d) {
    mpz_dbl_dig_t rem = 0;
    for (size_t i = len; i-- > 0;) {
        rem = (rem << DIG_SIZE) | num[i];
        quo[i] = mpz_dig_t(rem / d);
        rem %= d;
    }
    return rem;
}

// Knuth's algorithm D on magnitudes with |num| > |den|. num has room for
// num_len + 1 digits and becomes the remainder; quo is zeroed, num_len -
// den_len + 1 digits. The divisor is normalised digit by digit as it is read.
void mpn_div(mpz_dig_t *num, size_t *num_len, const mpz_dig_t *den, size_t den_len, mpz_dig_t *quo, size_t *quo_len) {
    if (den_len == 1) {
        // One divisor digit: plain long division gives the same digits.
        mpz_dig_t r = mpz_dig_t(mpn_div_digit(quo, num, *num_len, den[0]));
        *quo_len = mpn_remove_trailing_zeros(quo, *num_len);
        num[0] = r;
        *num_len = r != 0;
        return;
    }
    shifted_divisor d{den, leading_zeros(den[den_len - 1])};
    size_t nlen = *num_len + 1;
    num[nlen - 1] = 0;
    shl_bits_within(num, nlen, d.s);
    mpz_dbl_dig_t lead = d.at(den_len - 1, den[den_len - 2]);
    *quo_len = nlen - den_len;
    while (nlen > den_len) {
        size_t j = nlen - 1 - den_len;
        mpz_dbl_dig_t top = (mpz_dbl_dig_t(num[nlen - 1]) << DIG_SIZE) | num[nlen - 2];
        mpz_dbl_dig_t qhat = top / lead;
        if (qhat > DIG_MASK) {
            qhat = DIG_MASK;
        }
        mpz_dbl_dig_signed_t borrow = mul_sub(num + j, d, den_len, qhat);
        while (borrow != 0) {
            --qhat;
            borrow += mpz_dbl_dig_signed_t(add_back(num + j, d, den_len));
        }
        quo[j] = mpz_dig_t(qhat);
        --nlen;
        qx_event_handle_nowait();
    }
    *num_len = mpn_shr(num, num, nlen, d.s);
    *quo_len = mpn_remove_trailing_zeros(quo, *quo_len);
}

constexpr unsigned UNDERSCORE = 37;

// A character's digit value in bases up to 36; UNDERSCORE for '_', 36 for
// anything else.
unsigned text_digit(char c) {
    if (c == '_') {
        return UNDERSCORE;
    }
    if (c >= '0' && c <= '9') {
        return unsigned(c - '0');
    }
    if (c >= 'A' && c <= 'Z') {
        return unsigned(c - 'A') + 10;
    }
    if (c >= 'a' && c <= 'z') {
        return unsigned(c - 'a') + 10;
    }
    return 36;
}

// dig[0..len) * m + add with m <= 2^16 and add < m, in place; dig has room
// for one more digit. Returns the new length.
size_t mpn_mul_add_small(mpz_dig_t *dig, size_t len, mpz_dbl_dig_t m, mpz_dbl_dig_t add) {
    mpz_dbl_dig_t carry = add;
    for (size_t k = 0; k < len; ++k) {
        carry += mpz_dbl_dig_t(dig[k]) * m;
        dig[k] = mpz_dig_t(carry);
        carry >>= DIG_SIZE;
    }
    if (carry != 0) {
        dig[len++] = mpz_dig_t(carry);
    }
    return len;
}

} // namespace

// ---- set-up and teardown ----

void mpz_init_zero(mpz_t *z) {
    z->neg = 0;
    z->fixed_dig = 0;
    z->alloc = 0;
    z->len = 0;
    z->dig = nullptr;
}

void mpz_init_from_int(mpz_t *z, intptr_t val) {
    mpz_init_zero(z);
    mpz_set_from_int(z, val);
}

void mpz_init_fixed_from_int(mpz_t *z, mpz_dig_t *dig, size_t dig_alloc, intptr_t val) {
    z->neg = 0;
    z->fixed_dig = 1;
    z->alloc = dig_alloc;
    z->len = 0;
    z->dig = dig;
    mpz_set_from_int(z, val);
}

void mpz_deinit(mpz_t *z) {
    if (z != nullptr && !z->fixed_dig) {
        m_free(z->dig);
    }
}

void mpz_free(mpz_t *z) {
    if (z != nullptr) {
        mpz_deinit(z);
        m_free(z);
    }
}

mpz_t *mpz_clone(const mpz_t *src) {
    QX_REQUIRE(src->dig != nullptr);
    mpz_t *z = static_cast<mpz_t *>(m_malloc(sizeof(mpz_t)));
    z->neg = src->neg;
    z->fixed_dig = 0;
    z->alloc = src->alloc;
    z->len = src->len;
    z->dig = static_cast<mpz_dig_t *>(m_malloc_without_collect(src->alloc * sizeof(mpz_dig_t)));
    std::memcpy(z->dig, src->dig, src->alloc * sizeof(mpz_dig_t));
    return z;
}

// ---- assignment ----

void mpz_set(mpz_t *dest, const mpz_t *src) {
    if (dest == src) {
        return;
    }
    mpz_need_dig(dest, src->len);
    if (src->len != 0) {
        std::memcpy(dest->dig, src->dig, src->len * sizeof(mpz_dig_t));
    }
    mpz_set_len(dest, src->len, src->neg);
}

namespace {
void set_magnitude(mpz_t *z, unsigned long long mag, bool neg, size_t reserve) {
    mpz_need_dig(z, reserve);
    size_t len = 0;
    for (; mag != 0; mag >>= DIG_SIZE) {
        z->dig[len++] = mpz_dig_t(mag);
    }
    mpz_set_len(z, len, neg);
}
} // namespace

void mpz_set_from_int(mpz_t *z, intptr_t val) {
    if (val == 0) {
        mpz_set_len(z, 0, false);
        return;
    }
    uintptr_t mag = val < 0 ? 0 - uintptr_t(val) : uintptr_t(val);
    set_magnitude(z, mag, val < 0, MPZ_NUM_DIG_FOR_INT);
}

void mpz_set_from_ll(mpz_t *z, long long val, bool is_signed) {
    bool neg = is_signed && val < 0;
    unsigned long long mag = neg ? 0 - static_cast<unsigned long long>(val) : static_cast<unsigned long long>(val);
    set_magnitude(z, mag, neg, MPZ_NUM_DIG_FOR_LL);
}

void mpz_set_from_float(mpz_t *z, float src) {
    uint32_t bits;
    std::memcpy(&bits, &src, sizeof(bits));
    bool neg = (bits >> 31) != 0;
    int exp = int((bits >> 23) & 0xFF);
    uint32_t mant = (bits & 0x7FFFFF) | 0x800000;
    if (exp < 127 || exp == 255) {
        mpz_set_len(z, 0, false);
        return;
    }
    int e = exp - 127;
    if (e < 23) {
        set_magnitude(z, mant >> (23 - e), neg, MPZ_NUM_DIG_FOR_INT);
        return;
    }
    size_t n_dig = size_t(e + 16) / DIG_SIZE;
    mpz_need_dig(z, n_dig);
    size_t zero_dig = size_t(e - 23) / DIG_SIZE;
    std::memset(z->dig, 0, n_dig * sizeof(mpz_dig_t));
    unsigned long long m = static_cast<unsigned long long>(mant) << ((e - 7) % DIG_SIZE);
    for (size_t i = zero_dig; i < n_dig; ++i, m >>= DIG_SIZE) {
        z->dig[i] = mpz_dig_t(m);
    }
    mpz_set_len(z, mpn_remove_trailing_zeros(z->dig, n_dig), neg);
}

size_t mpz_set_from_str(mpz_t *z, const char *str, size_t len, bool neg, unsigned int base) {
    QX_REQUIRE(base >= 2 && base <= 36);
    // Eight bits per character is more than any base up to 36 needs.
    mpz_need_dig(z, len / 2 + 1);
    size_t dlen = 0;
    size_t i = 0;
    bool more = true;
    while (more && i < len) {
        // As many characters as keep base^n within a digit's range go into
        // one pass over the magnitude: value = value * base^n + chunk.
        mpz_dbl_dig_t scale = 1;
        mpz_dbl_dig_t chunk = 0;
        for (; i < len && scale * base <= DIG_MASK + 1; ++i) {
            unsigned v = text_digit(str[i]);
            if (v == UNDERSCORE) {
                continue;
            }
            if (v >= base) {
                more = false;
                break;
            }
            chunk = chunk * base + v;
            scale *= base;
        }
        dlen = mpn_mul_add_small(z->dig, dlen, scale, chunk);
        qx_event_handle_nowait();
    }
    mpz_set_len(z, dlen, neg);
    return i;
}

void mpz_set_from_bytes(mpz_t *z, bool big_endian, size_t len, const uint8_t *buf) {
    size_t n_dig = len / 2 + len % 2;
    mpz_need_dig(z, n_dig);
    for (size_t k = 0; k < n_dig; ++k) {
        z->dig[k] = 0;
    }
    for (size_t k = 0; k < len; ++k) {
        uint8_t b = big_endian ? buf[len - 1 - k] : buf[k];
        z->dig[k / 2] |= mpz_dig_t(b << (8 * (k % 2)));
    }
    mpz_set_len(z, mpn_remove_trailing_zeros(z->dig, n_dig), false);
}

// ---- comparison and sign ----

int mpz_cmp(const mpz_t *a, const mpz_t *b) {
    if (a->neg != b->neg) {
        return a->neg ? -1 : 1;
    }
    int c = mpn_cmp(a->dig, a->len, b->dig, b->len);
    return a->neg ? -c : c;
}

void mpz_abs_inpl(mpz_t *dest, const mpz_t *z) {
    mpz_set(dest, z);
    dest->neg = 0;
}

void mpz_neg_inpl(mpz_t *dest, const mpz_t *z) {
    mpz_set(dest, z);
    mpz_set_len(dest, dest->len, !z->neg);
}

void mpz_not_inpl(mpz_t *dest, const mpz_t *z) {
    bool was_neg = z->neg;
    size_t len = z->len;
    mpz_need_dig(dest, len + 1);
    if (dest != z && len != 0) {
        std::memcpy(dest->dig, z->dig, len * sizeof(mpz_dig_t));
    }
    if (was_neg) {
        // ~x = |x| - 1 for negative x.
        mpz_dig_t one = 1;
        mpz_set_len(dest, mpn_sub(dest->dig, dest->dig, len, &one, 1), false);
    } else {
        mpz_set_len(dest, mpn_increment(dest->dig, len), true);
    }
}

// ---- shifts ----

void mpz_shl_inpl(mpz_t *dest, const mpz_t *lhs, size_t rhs) {
    if (lhs->len == 0 || rhs == 0) {
        mpz_set(dest, lhs);
        return;
    }
    size_t len = lhs->len;
    bool neg = lhs->neg;
    mpz_need_dig(dest, len + ceil_div(rhs, DIG_SIZE));
    mpz_set_len(dest, mpn_shl(dest->dig, lhs->dig, len, rhs), neg);
}

void mpz_shr_inpl(mpz_t *dest, const mpz_t *lhs, size_t rhs) {
    if (lhs->len == 0 || rhs == 0) {
        mpz_set(dest, lhs);
        return;
    }
    size_t len = lhs->len;
    bool neg = lhs->neg;
    size_t n_dig = rhs / DIG_SIZE;
    bool dropped_one = false;
    if (neg) {
        for (size_t i = 0; i < n_dig && i < len && !dropped_one; ++i) {
            dropped_one = lhs->dig[i] != 0;
        }
        if (n_dig >= len) {
            dropped_one = true;
        } else if (lhs->dig[n_dig] & ((1u << (rhs % DIG_SIZE)) - 1)) {
            dropped_one = true;
        }
    }
    size_t out = n_dig < len ? len - n_dig : 0;
    mpz_need_dig(dest, out + 1);
    size_t rlen = mpn_shr(dest->dig, lhs->dig, len, rhs);
    if (dropped_one) {
        rlen = mpn_increment(dest->dig, rlen);
    }
    mpz_set_len(dest, rlen, neg);
}

// ---- arithmetic ----

namespace {
void add_or_sub(mpz_t *dest, const mpz_t *a, const mpz_t *b, bool subtract) {
    bool flip = false;
    if (mpn_cmp(a->dig, a->len, b->dig, b->len) < 0) {
        const mpz_t *t = a;
        a = b;
        b = t;
        flip = subtract;
    }
    bool a_neg = a->neg;
    bool add_mags = (a->neg == b->neg) != subtract;
    size_t alen = a->len, blen = b->len;
    mpz_need_dig(dest, alen + (add_mags ? 1 : 0));
    size_t len = add_mags ? mpn_add(dest->dig, a->dig, alen, b->dig, blen)
                          : mpn_sub(dest->dig, a->dig, alen, b->dig, blen);
    mpz_set_len(dest, len, a_neg != flip);
}
} // namespace

void mpz_add_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    add_or_sub(dest, lhs, rhs, false);
}

void mpz_sub_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    add_or_sub(dest, lhs, rhs, true);
}

void mpz_mul_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    if (lhs->len == 0 || rhs->len == 0) {
        mpz_set_len(dest, 0, false);
        return;
    }
    mpz_t *clone = nullptr;
    if (lhs == dest || rhs == dest) {
        clone = mpz_clone(dest);
        lhs = lhs == dest ? clone : lhs;
        rhs = rhs == dest ? clone : rhs;
    }
    // The shorter operand gives the rows, so a big int times a small one is
    // a single row (and a single background run) whichever side it is on.
    const mpz_t *a = lhs->len >= rhs->len ? lhs : rhs;
    const mpz_t *b = a == lhs ? rhs : lhs;
    size_t alen = a->len, blen = b->len;
    mpz_need_dig(dest, alen + blen);
    mpz_dig_t *d = dest->dig;
    const mpz_dig_t *ad = a->dig, *bd = b->dig;
    // The first row stores, and row j fills d[j + alen] with its carry
    // before row j + 1 adds into it, so the product needs no zeroing.
    for (size_t j = 0; j < blen; ++j) {
        d[j + alen] = j == 0 ? mpn_mul_row<false>(d, ad, alen, bd[0]) : mpn_mul_row<true>(d + j, ad, alen, bd[j]);
        qx_event_handle_nowait();
    }
    size_t len = alen + blen;
    mpz_set_len(dest, d[len - 1] != 0 ? len : len - 1, lhs->neg != rhs->neg);
    mpz_free(clone);
}

void mpz_and_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    mpz_bitwise(dest, lhs, rhs, bitop::AND);
}

void mpz_or_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    mpz_bitwise(dest, lhs, rhs, bitop::OR);
}

void mpz_xor_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    mpz_bitwise(dest, lhs, rhs, bitop::XOR);
}

void mpz_pow_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    // x ** 0 is 1 for every x, zero included.
    if (rhs->len == 0) {
        mpz_set_one(dest);
        return;
    }
    if (lhs->len == 0 || rhs->neg) {
        mpz_set_len(dest, 0, false);
        return;
    }
    mpz_t *x = mpz_clone(lhs);
    mpz_t *n = mpz_clone(rhs);
    mpz_set_one(dest);
    while (n->len != 0) {
        if (n->dig[0] & 1) {
            mpz_mul_inpl(dest, dest, x);
        }
        mpz_shr_inpl(n, n, 1);
        if (n->len != 0) {
            mpz_mul_inpl(x, x, x);
        }
    }
    mpz_free(x);
    mpz_free(n);
}

void mpz_divmod_inpl(mpz_t *dest_quo, mpz_t *dest_rem, const mpz_t *lhs, const mpz_t *rhs) {
    QX_REQUIRE(rhs->len != 0 && dest_quo != dest_rem);
    operand_copy a = copy_if_aliased(lhs, dest_quo, dest_rem);
    operand_copy b = copy_if_aliased(rhs, dest_quo, dest_rem);
    size_t alen = a.val->len, blen = b.val->len;
    // Quotient digits, and one more for the floor adjustment's carry.
    size_t qalloc = (alen >= blen ? alen - blen + 1 : 0) + 1;
    mpz_need_dig(dest_quo, qalloc);
    std::memset(dest_quo->dig, 0, qalloc * sizeof(mpz_dig_t));
    mpz_need_dig(dest_rem, alen + 1);
    if (alen != 0) {
        std::memcpy(dest_rem->dig, a.val->dig, alen * sizeof(mpz_dig_t));
    }
    size_t qlen = 0, rlen = alen;
    int c = mpn_cmp(a.val->dig, alen, b.val->dig, blen);
    if (c == 0) {
        dest_quo->dig[0] = 1;
        qlen = 1;
        rlen = 0;
    } else if (c > 0) {
        mpn_div(dest_rem->dig, &rlen, b.val->dig, blen, dest_quo->dig, &qlen);
    }
    bool signs_differ = a.val->neg != b.val->neg;
    mpz_set_len(dest_rem, rlen, a.val->neg);
    mpz_set_len(dest_quo, qlen, signs_differ);
    if (signs_differ && rlen != 0) {
        dest_quo->len = mpn_increment(dest_quo->dig, qlen);
        dest_quo->neg = 1;
        mpz_add_inpl(dest_rem, dest_rem, b.val);
    }
    mpz_free(a.owned);
    mpz_free(b.owned);
}

// ---- conversions out ----

intptr_t mpz_hash(const mpz_t *z) {
    uintptr_t h = 0;
    for (size_t i = z->len; i-- > 0;) {
        h = (h << DIG_SIZE) | z->dig[i];
    }
    return intptr_t(z->neg ? 0 - h : h);
}

bool mpz_as_int_checked(const mpz_t *z, intptr_t *value) {
    uintptr_t v = 0;
    for (size_t i = z->len; i-- > 0;) {
        if (v > 0x7FFF) {
            return false;
        }
        v = (v << DIG_SIZE) | z->dig[i];
    }
    // v is below 2^31 here, so the negation cannot overflow.
    *value = z->neg ? -intptr_t(v) : intptr_t(v);
    return true;
}

float mpz_as_float(const mpz_t *z) {
    float v = 0.0f;
    for (size_t i = z->len; i-- > 0;) {
        v = v * 65536.0f + float(z->dig[i]);
    }
    return z->neg ? -v : v;
}

bool mpz_as_bytes(const mpz_t *z, bool big_endian, bool as_signed, size_t len, uint8_t *buf) {
    bool neg = z->neg;
    uint8_t filler = neg ? 0xFF : 0x00;
    mpz_dbl_dig_t carry = 1;
    size_t written = 0;
    for (size_t i = 0; i < z->len; ++i) {
        mpz_dig_t d = neg ? complement_digit(z->dig[i], &carry) : z->dig[i];
        for (unsigned k = 0; k < 2; ++k, d >>= 8) {
            uint8_t b = uint8_t(d);
            if (written == len) {
                if (b != filler) {
                    return false;
                }
                continue;
            }
            buf[big_endian ? len - 1 - written : written] = b;
            ++written;
        }
    }
    if (written < len) {
        for (; written < len; ++written) {
            buf[big_endian ? len - 1 - written : written] = filler;
        }
        return true;
    }
    if (as_signed && len != 0) {
        uint8_t top = buf[big_endian ? 0 : len - 1];
        if (((top & 0x80) != 0) != neg) {
            return false;
        }
    }
    return true;
}

size_t mpz_as_str_inpl(const mpz_t *z, unsigned int base, const char *prefix, char base_char, char comma, char *str) {
    QX_REQUIRE(base >= 2 && base <= 36 && str != nullptr);
    char *s = str;
    if (z->len == 0) {
        for (const char *p = prefix; p != nullptr && *p != '\0'; ++p) {
            *s++ = *p;
        }
        *s++ = '0';
        *s = '\0';
        return size_t(s - str);
    }
    size_t len = z->len;
    mpz_dig_t *tmp = static_cast<mpz_dig_t *>(m_malloc_without_collect(len * sizeof(mpz_dig_t)));
    std::memcpy(tmp, z->dig, len * sizeof(mpz_dig_t));
    // Each pass divides by the largest power of the base that keeps the
    // remainder within a digit, then spells that remainder out: a quarter of
    // the passes in base 10. The top chunk stops at its highest non-zero
    // character, so no leading zeros appear.
    mpz_dbl_dig_t chunk = base;
    unsigned per_chunk = 1;
    while (chunk * base <= DIG_MASK + 1) {
        chunk *= base;
        ++per_chunk;
    }
    unsigned group = base == 10 ? 3 : 4;
    unsigned in_group = 0;
    while (len != 0) {
        // The constant divisor lets the compiler multiply instead of divide.
        mpz_dbl_dig_t rem = base == 10 ? mpn_div_digit(tmp, tmp, len, 10000) : mpn_div_digit(tmp, tmp, len, chunk);
        len = mpn_remove_trailing_zeros(tmp, len);
        qx_event_handle_nowait();
        for (unsigned k = 0; k < per_chunk && (len != 0 || rem != 0); ++k) {
            if (comma != 0 && in_group == group) {
                *s++ = comma;
                in_group = 0;
            }
            mpz_dbl_dig_t r = rem % base;
            rem /= base;
            *s++ = r < 10 ? char('0' + r) : char(base_char + r - 10);
            ++in_group;
        }
    }
    m_free(tmp);
    if (prefix != nullptr) {
        size_t plen = std::strlen(prefix);
        for (size_t i = plen; i-- > 0;) {
            *s++ = prefix[i];
        }
    }
    if (z->neg) {
        *s++ = '-';
    }
    size_t n = size_t(s - str);
    for (size_t i = 0; i < n / 2; ++i) {
        char t = str[i];
        str[i] = str[n - 1 - i];
        str[n - 1 - i] = t;
    }
    *s = '\0';
    return n;
}
