/*
 * int: a small int packed in the word (-2^30 .. 2^30 - 1) or a heap object
 * over an mpz. Whoever makes an int from a machine value gets a small int
 * when it fits; binary operations on big ints narrow their result back to a
 * small int when it fits, so a value below 2^30 in magnitude is a big-int
 * object only as the result of a unary operation or of the constructors that
 * always give one. Both forms compare and hash alike.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/mpz.h"
#include "py/obj.h"

struct qx_print_t;

struct qx_obj_int_t {
    qx_obj_base_t base;
    mpz_t mpz;
};

// Small or big int (not bool).
inline bool qx_obj_is_int(qx_const_obj_t o) {
    return qx_obj_is_small_int(o) || qx_obj_is_type(o, &qx_type_int);
}

qx_obj_t qx_obj_new_int(qx_int_t value);
qx_obj_t qx_obj_new_int_from_uint(qx_uint_t value);
qx_obj_t qx_obj_new_int_from_ll(long long value);
qx_obj_t qx_obj_new_int_from_ull(unsigned long long value);
// Digits in base (underscores skipped); advances *str past what was read.
qx_obj_t qx_obj_new_int_from_str_len(const char** str, size_t len, bool neg, unsigned int base);
qx_obj_t qx_obj_new_int_from_float(qx_float_t value);
qx_obj_t qx_obj_int_from_bytes_impl(bool big_endian, size_t len, const uint8_t* buf);
qx_obj_int_t* qx_obj_int_new_mpz();

// OverflowError when the magnitude is 2^31 or more.
qx_int_t qx_obj_int_get_checked(qx_const_obj_t self_in);
// The low 32 bits of the magnitude, with the sign applied.
qx_int_t qx_obj_int_get_truncated(qx_const_obj_t self_in);
int qx_obj_int_sign(qx_obj_t self_in);
qx_float_t qx_obj_int_as_float_impl(qx_obj_t self_in);
size_t qx_obj_int_bit_length_impl(qx_obj_t self_in);
// The 32-bit hash shared by ints and integral floats: the low 32 bits of the
// magnitude with the sign applied.
qx_obj_t qx_obj_int_hash_of_word(uint32_t low_bits);

// An int (small or big) as 64 bits; false when it needs more.
bool qx_obj_int_get_ll_maybe(qx_obj_t self_in, long long* value);

// Writes exactly len bytes; false (or OverflowError with the check) when the value does not fit.
bool qx_obj_int_to_bytes(qx_obj_t self_in, size_t len, uint8_t* buf, bool big_endian, bool is_signed,
                         bool overflow_check);
bool qx_obj_int_to_bytes_impl(qx_obj_t self_in, size_t len, uint8_t* buf, bool big_endian, bool is_signed,
                              bool overflow_check);
void qx_small_int_buffer_overflow_check(qx_int_t value, size_t nbytes, bool is_signed);

size_t qx_int_format_size(size_t num_bits, int base, const char* prefix, char comma);
// Formats self in base 2..16. May replace *buf by a heap buffer of *buf_size
// bytes, which the caller frees. Returns the first character of the text.
char* qx_obj_int_formatted(char** buf, size_t* buf_size, size_t* fmt_size, qx_const_obj_t self_in, int base,
                           const char* prefix, char base_char, char comma);
char* qx_obj_int_formatted_impl(char** buf, size_t* buf_size, size_t* fmt_size, qx_const_obj_t self_in, int base,
                                const char* prefix, char base_char, char comma);

// Number printing for %d, %x, str.format and friends (flags are the QX_PF_FLAG_ set).
int qx_print_qx_int(const qx_print_t* print, qx_obj_t x, int base, int base_char, int flags, char fill, int width,
                    int prec);

// The type's slots.
qx_obj_t qx_obj_int_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* args);
void qx_obj_int_print(const qx_print_t* print, qx_obj_t self_in, qx_print_kind_t kind);
qx_obj_t qx_obj_int_unary_op(qx_unary_op_t op, qx_obj_t o_in);
qx_obj_t qx_obj_int_binary_op(qx_binary_op_t op, qx_obj_t lhs_in, qx_obj_t rhs_in);
qx_obj_t qx_obj_int_binary_op_extra_cases(qx_binary_op_t op, qx_obj_t lhs_in, qx_obj_t rhs_in);
