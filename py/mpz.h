/*
 * Arbitrary-precision integers: sign and magnitude, the magnitude an array of
 * 16-bit digits, least significant first.
 *
 * Invariants every operation keeps: len <= alloc; the top digit in use is
 * non-zero; zero has len 0 and is never negative. A value that owns no digits
 * has dig null and alloc 0. A fixed value (fixed_dig) lives over a buffer the
 * caller owns, usually on its stack, and is never grown or freed: small ints
 * enter mixed arithmetic that way without allocating.
 *
 * Destination comes first; the _inpl operations accept a destination that is
 * the same record as an operand. Digit arrays are unscanned blocks of the
 * collected heap; running out of heap raises MemoryError there and nowhere
 * else. Nothing here knows about Python objects.
 */
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint16_t mpz_dig_t;
typedef uint32_t mpz_dbl_dig_t;
typedef int32_t mpz_dbl_dig_signed_t;

typedef struct _mpz_t {
    size_t neg : 1;
    size_t fixed_dig : 1;
    size_t alloc : 30;
    size_t len;
    mpz_dig_t *dig;
} mpz_t;

static_assert(sizeof(size_t) == 4, "the digit count shares its word with the two flags");
static_assert(sizeof(mpz_t) == 3 * sizeof(void *), "flags and alloc share the first word");
static_assert(offsetof(mpz_t, len) == 4 && offsetof(mpz_t, dig) == 8, "field order is fixed");

// Digits a machine int needs, and a 64-bit value.
constexpr size_t MPZ_NUM_DIG_FOR_INT = 2;
constexpr size_t MPZ_NUM_DIG_FOR_LL = 4;

inline bool mpz_is_zero(const mpz_t *z) {
    return z->len == 0;
}
inline bool mpz_is_neg(const mpz_t *z) {
    return z->neg != 0;
}

void mpz_init_zero(mpz_t *z);
void mpz_init_from_int(mpz_t *z, intptr_t val);
void mpz_init_fixed_from_int(mpz_t *z, mpz_dig_t *dig, size_t dig_alloc, intptr_t val);
void mpz_deinit(mpz_t *z);
void mpz_free(mpz_t *z);
mpz_t *mpz_clone(const mpz_t *src);

void mpz_set(mpz_t *dest, const mpz_t *src);
void mpz_set_from_int(mpz_t *z, intptr_t val);
void mpz_set_from_ll(mpz_t *z, long long val, bool is_signed);
void mpz_set_from_float(mpz_t *z, float src);
// Returns how many characters were consumed (skipped underscores included).
size_t mpz_set_from_str(mpz_t *z, const char *str, size_t len, bool neg, unsigned int base);
void mpz_set_from_bytes(mpz_t *z, bool big_endian, size_t len, const uint8_t *buf);

int mpz_cmp(const mpz_t *a, const mpz_t *b);

void mpz_abs_inpl(mpz_t *dest, const mpz_t *z);
void mpz_neg_inpl(mpz_t *dest, const mpz_t *z);
void mpz_not_inpl(mpz_t *dest, const mpz_t *z);
void mpz_shl_inpl(mpz_t *dest, const mpz_t *lhs, size_t rhs);
void mpz_shr_inpl(mpz_t *dest, const mpz_t *lhs, size_t rhs);
void mpz_add_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_sub_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_mul_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_and_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_or_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_xor_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
// Non-negative exponents only; a negative one gives 0.
void mpz_pow_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
// Floor division: the quotient rounds toward negative infinity and the
// remainder takes the divisor's sign. rhs must be non-zero.
void mpz_divmod_inpl(mpz_t *dest_quo, mpz_t *dest_rem, const mpz_t *lhs, const mpz_t *rhs);

// Low 32 bits of the magnitude with the sign applied: the hash, and the
// truncating conversion to a machine word.
intptr_t mpz_hash(const mpz_t *z);
// False when the magnitude is 2^31 or more.
bool mpz_as_int_checked(const mpz_t *z, intptr_t *value);
float mpz_as_float(const mpz_t *z);
// Two's-complement bytes filling buf exactly; false when the value does not fit.
bool mpz_as_bytes(const mpz_t *z, bool big_endian, bool as_signed, size_t len, uint8_t *buf);
// Writes the text and a NUL into str, which the caller sized; returns the
// length without the NUL. prefix may be null, comma 0 for no grouping.
size_t mpz_as_str_inpl(const mpz_t *z, unsigned int base, const char *prefix, char base_char, char comma, char *str);
