/*
 * The big-int object over an mpz: constructors that always make one, the
 * conversions back to machine words, and the operators with a big int on at
 * least one side.
 *
 * Small operands enter the arithmetic as mpz values over a two-digit buffer
 * on the stack, so mixed arithmetic allocates only the result. Every binary
 * result is narrowed back to a small int when it fits; unary results stay
 * objects. Nothing with a destructor lives here, because any step may raise.
 */
#include <cmath>

#include "py/misc.h"
#include "py/objcomplex.h"
#include "py/objfloat.h"
#include "py/objint.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// The mpz of an int word; a small int is laid over the caller's buffer.
const mpz_t* int_as_mpz(qx_const_obj_t o, mpz_t* tmp, mpz_dig_t* buf) {
    if (qx_obj_is_small_int(o)) {
        // The result points into tmp and buf, so both must outlive every use of it.
        // qx_obj_int_binary_op keeps them in its own frame.
        mpz_init_fixed_from_int(tmp, buf, MPZ_NUM_DIG_FOR_INT, QX_OBJ_SMALL_INT_VALUE(o));
        return tmp;
    }
    // This is the operand's own mpz, not a copy. It is const because ints are shared, and results
    // must go into another object.
    return &static_cast<const qx_obj_int_t*>(o)->mpz;
}

// Gives up the object when the value fits: 2^30 - 1 comes back as a small int, while 2^30 stays
// the object passed in.
qx_obj_t narrowed(qx_obj_int_t* o) {
    intptr_t v;
    if (mpz_as_int_checked(&o->mpz, &v) && QX_SMALL_INT_FITS(v)) {
        return QX_OBJ_NEW_SMALL_INT(v);
    }
    return o;
}

void check_divisor(const mpz_t* z) {
    if (mpz_is_zero(z)) {
        qx_raise_ZeroDivisionError();
    }
}

size_t bit_length(const mpz_t* z) {
    // Digits hold 16 bits, and only the top one can be partly used: 0x10000 has two digits with a
    // top digit of 1, giving 16 + 1 = 17. The top digit must be non-zero, as __builtin_clz is
    // undefined for 0.
    return z->len == 0 ? 0 : (z->len - 1) * 16 + (32 - static_cast<size_t>(__builtin_clz(z->dig[z->len - 1])));
}

// The magnitude of z shifted right by k bits, as a float.
qx_float_t scaled_magnitude(const mpz_t* z, size_t k) {
    mpz_t t;
    mpz_init_zero(&t);
    mpz_abs_inpl(&t, z);
    mpz_shr_inpl(&t, &t, k);
    qx_float_t f = mpz_as_float(&t);
    mpz_deinit(&t);
    return f;
}

// Operands too large for a float are first scaled down by the same power
// of two, so that a quotient in range is not lost as inf / inf.
qx_float_t true_divide(const mpz_t* lhs, const mpz_t* rhs) {
    constexpr size_t FLOAT_SAFE_BITS = 120;
    size_t bits = QX_MAX(bit_length(lhs), bit_length(rhs));
    if (bits <= FLOAT_SAFE_BITS) {
        return mpz_as_float(lhs) / mpz_as_float(rhs);
    }
    size_t k = bits - FLOAT_SAFE_BITS;
    qx_float_t q = scaled_magnitude(lhs, k) / scaled_magnitude(rhs, k);
    // The quotient was taken from magnitudes, so it is negated when exactly one operand is
    // negative.
    return mpz_is_neg(lhs) != mpz_is_neg(rhs) ? -q : q;
}

size_t shift_count(qx_obj_t rhs_in) {
    // A count of 2^31 or more in magnitude raises OverflowError here, before the sign is looked
    // at.
    qx_int_t n = qx_obj_int_get_checked(rhs_in);
    if (n < 0) {
        qx_raise_ValueError(QX_ERROR_TEXT("negative shift count"));
    }
    return static_cast<size_t>(n);
}

// The caller must have ruled out a zero divisor. Quotient and remainder are narrowed separately,
// so one may be a small int while the other stays big.
qx_obj_t divmod_tuple(const mpz_t* lhs, const mpz_t* rhs) {
    qx_obj_int_t* quo = qx_obj_int_new_mpz();
    qx_obj_int_t* rem = qx_obj_int_new_mpz();
    mpz_divmod_inpl(&quo->mpz, &rem->mpz, lhs, rhs);
    qx_obj_t items[2] = {narrowed(quo), narrowed(rem)};
    return qx_obj_new_tuple(2, items);
}

// Comparisons; null for every other operator that reaches it.
qx_obj_t compare(qx_binary_op_t op, const mpz_t* lhs, const mpz_t* rhs) {
    int c = mpz_cmp(lhs, rhs);
    switch (op) {
        case QX_BINARY_OP_LESS:
            return qx_obj_new_bool(c < 0);
        case QX_BINARY_OP_MORE:
            return qx_obj_new_bool(c > 0);
        case QX_BINARY_OP_EQUAL:
            return qx_obj_new_bool(c == 0);
        case QX_BINARY_OP_LESS_EQUAL:
            return qx_obj_new_bool(c <= 0);
        case QX_BINARY_OP_MORE_EQUAL:
            return qx_obj_new_bool(c >= 0);
        default:
            return QX_OBJ_NULL;
    }
}

// The arithmetic into a fresh object; false for operators ints do not have.
bool arith(qx_binary_op_t op, mpz_t* res, const mpz_t* lhs, const mpz_t* rhs, qx_obj_t rhs_in) {
    switch (op) {
        case QX_BINARY_OP_OR:
            mpz_or_inpl(res, lhs, rhs);
            return true;
        case QX_BINARY_OP_XOR:
            mpz_xor_inpl(res, lhs, rhs);
            return true;
        case QX_BINARY_OP_AND:
            mpz_and_inpl(res, lhs, rhs);
            return true;
        case QX_BINARY_OP_LSHIFT:
            // The shifts take the count from the original object, because the mpz routines want a
            // machine word and shift_count also rejects negative counts.
            mpz_shl_inpl(res, lhs, shift_count(rhs_in));
            return true;
        case QX_BINARY_OP_RSHIFT:
            mpz_shr_inpl(res, lhs, shift_count(rhs_in));
            return true;
        case QX_BINARY_OP_ADD:
            mpz_add_inpl(res, lhs, rhs);
            return true;
        case QX_BINARY_OP_SUBTRACT:
            mpz_sub_inpl(res, lhs, rhs);
            return true;
        case QX_BINARY_OP_MULTIPLY:
            mpz_mul_inpl(res, lhs, rhs);
            return true;
        case QX_BINARY_OP_FLOOR_DIVIDE:
        case QX_BINARY_OP_MODULO: {
            // Tested before the temporary exists, so raising leaves nothing to release.
            check_divisor(rhs);
            mpz_t other;
            mpz_init_zero(&other);
            // The division yields both results at once. The wanted one goes into res and the other
            // into a temporary that is released straight away.
            if (op == QX_BINARY_OP_FLOOR_DIVIDE) {
                mpz_divmod_inpl(res, &other, lhs, rhs);
            } else {
                mpz_divmod_inpl(&other, res, lhs, rhs);
            }
            mpz_deinit(&other);
            return true;
        }
        case QX_BINARY_OP_POWER:
            // The exponent is never negative here, as qx_obj_int_binary_op sends that case to
            // float arithmetic first.
            mpz_pow_inpl(res, lhs, rhs);
            return true;
        default:
            return false;
    }
}

}  // namespace

qx_obj_int_t* qx_obj_int_new_mpz() {
    auto* o = qx_obj_malloc<qx_obj_int_t>(&qx_type_int);
    // The mpz is made a valid zero at once, so every caller may treat it as an initialised
    // destination.
    mpz_init_zero(&o->mpz);
    return o;
}

qx_obj_t qx_obj_new_int(qx_int_t value) {
    if (QX_SMALL_INT_FITS(value)) {
        return QX_OBJ_NEW_SMALL_INT(value);
    }
    return qx_obj_new_int_from_ll(value);
}

qx_obj_t qx_obj_new_int_from_uint(qx_uint_t value) {
    // Compared as unsigned, so a word with its top bit set counts as large and goes on to become a
    // positive big int.
    if (value <= static_cast<qx_uint_t>(QX_SMALL_INT_MAX)) {
        return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(value));
    }
    return qx_obj_new_int_from_ull(value);
}

// Always makes a heap object, even for 5. Callers that want a small int test the range first, as
// qx_obj_new_int does.
qx_obj_t qx_obj_new_int_from_ll(long long value) {
    qx_obj_int_t* o = qx_obj_int_new_mpz();
    mpz_set_from_ll(&o->mpz, value, true);
    return o;
}

qx_obj_t qx_obj_new_int_from_ull(unsigned long long value) {
    qx_obj_int_t* o = qx_obj_int_new_mpz();
    // The cast may turn a value of 2^63 or more negative, and passing false has the bits read as
    // unsigned so that it stays positive.
    mpz_set_from_ll(&o->mpz, static_cast<long long>(value), false);
    return o;
}

qx_obj_t qx_obj_new_int_from_str_len(const char** str, size_t len, bool neg, unsigned int base) {
    qx_obj_int_t* o = qx_obj_int_new_mpz();
    *str += mpz_set_from_str(&o->mpz, *str, len, neg, base);
    return o;
}

// The result is not narrowed. int_from_bytes calls this only once the value is known to reach
// 2^30, so no small value arrives from there.
qx_obj_t qx_obj_int_from_bytes_impl(bool big_endian, size_t len, const uint8_t* buf) {
    qx_obj_int_t* o = qx_obj_int_new_mpz();
    mpz_set_from_bytes(&o->mpz, big_endian, len, buf);
    return o;
}

qx_obj_t qx_obj_new_int_from_float(qx_float_t value) {
    // NaN and infinity must go first: neither passes the range test below, and they have no
    // integer value to store.
    if (std::isnan(value)) {
        qx_raise_msg_varg(&qx_type_ValueError, QX_ERROR_TEXT("can't convert %s to int"), "NaN");
    }
    if (std::isinf(value)) {
        qx_raise_msg_varg(&qx_type_OverflowError, QX_ERROR_TEXT("can't convert %s to int"), "inf");
    }
    // Classified by value, so that tiny negative floats (whose raw bits look
    // huge) truncate to the small int 0 like every other |x| < 1.
    if (value >= static_cast<qx_float_t>(QX_SMALL_INT_MIN) && value < -static_cast<qx_float_t>(QX_SMALL_INT_MIN)) {
        // The cast truncates towards zero, so -3.7 gives -3. The upper bound is written as minus
        // the minimum because 2^30 is exact as a float, while 2^30 - 1 could be rounded up to it.
        return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(value));
    }
    qx_obj_int_t* o = qx_obj_int_new_mpz();
    mpz_set_from_float(&o->mpz, value);
    return o;
}

qx_int_t qx_obj_int_get_checked(qx_const_obj_t self_in) {
    if (qx_obj_is_small_int(self_in)) {
        return QX_OBJ_SMALL_INT_VALUE(self_in);
    }
    intptr_t v;
    // Raises instead of dropping high bits; qx_obj_int_get_truncated is the variant that accepts
    // any size.
    if (!mpz_as_int_checked(&static_cast<const qx_obj_int_t*>(self_in)->mpz, &v)) {
        qx_raise_msg(&qx_type_OverflowError, QX_ERROR_TEXT("overflow converting long int to machine word"));
    }
    return v;
}

qx_int_t qx_obj_int_get_truncated(qx_const_obj_t self_in) {
    if (qx_obj_is_small_int(self_in)) {
        return QX_OBJ_SMALL_INT_VALUE(self_in);
    }
    // For a big int of 2^32 + 5 this gives 5, and for its negative -5.
    return mpz_hash(&static_cast<const qx_obj_int_t*>(self_in)->mpz);
}

int qx_obj_int_sign(qx_obj_t self_in) {
    if (qx_obj_is_small_int(self_in)) {
        qx_int_t v = QX_OBJ_SMALL_INT_VALUE(self_in);
        return (v > 0) - (v < 0);
    }
    const mpz_t* z = &static_cast<qx_obj_int_t*>(self_in)->mpz;
    return mpz_is_zero(z) ? 0 : mpz_is_neg(z) ? -1 : 1;
}

// Casts without looking at the form, so a small int must be ruled out beforehand. The same holds
// for qx_obj_int_bit_length_impl, which int_bit_length calls only after that test.
qx_float_t qx_obj_int_as_float_impl(qx_obj_t self_in) {
    return mpz_as_float(&static_cast<qx_obj_int_t*>(self_in)->mpz);
}

size_t qx_obj_int_bit_length_impl(qx_obj_t self_in) {
    return bit_length(&static_cast<qx_obj_int_t*>(self_in)->mpz);
}

qx_obj_t qx_obj_int_hash_of_word(uint32_t low_bits) {
    return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(low_bits));
}

bool qx_obj_int_to_bytes_impl(qx_obj_t self_in, size_t len, uint8_t* buf, bool big_endian, bool is_signed,
                              bool overflow_check) {
    const mpz_t* z = &static_cast<qx_obj_int_t*>(self_in)->mpz;
    if (overflow_check && !is_signed && mpz_is_neg(z)) {
        qx_raise_msg(&qx_type_OverflowError, QX_ERROR_TEXT("can't convert negative int to unsigned"));
    }
    bool ok = mpz_as_bytes(z, big_endian, is_signed, len, buf);
    // Without the check, failure is only reported through the result, which is what
    // qx_obj_int_get_ll_maybe relies on.
    if (!ok && overflow_check) {
        qx_raise_msg_varg(&qx_type_OverflowError, QX_ERROR_TEXT("value would overflow a %d byte buffer"),
                          static_cast<int>(len));
    }
    return ok;
}

char* qx_obj_int_formatted_impl(char** buf, size_t* buf_size, size_t* fmt_size, qx_const_obj_t self_in, int base,
                                const char* prefix, char base_char, char comma) {
    const mpz_t* z = &static_cast<const qx_obj_int_t*>(self_in)->mpz;
    // Counts every digit as a full 16 bits. Three digits make 48 bits, or 16 decimal digits plus
    // 3, which is 19 bytes. Zero has no digits, and the fixed 3 bytes still hold its text and
    // terminator.
    size_t needed = qx_int_format_size(16 * z->len, base, prefix, comma);
    if (needed > *buf_size) {
        *buf = m_new<char>(needed);
        *buf_size = needed;
    }
    *fmt_size = mpz_as_str_inpl(z, static_cast<unsigned>(base), prefix, base_char, comma, *buf);
    // The text starts at the first byte of the buffer, the case in which qx_print_qx_int has to
    // move it to add a sign.
    return *buf;
}

qx_obj_t qx_obj_int_unary_op(qx_unary_op_t op, qx_obj_t o_in) {
    auto* o = static_cast<qx_obj_int_t*>(o_in);
    switch (op) {
        case QX_UNARY_OP_BOOL:
            return qx_obj_new_bool(!mpz_is_zero(&o->mpz));
        case QX_UNARY_OP_HASH:
            return qx_obj_int_hash_of_word(static_cast<uint32_t>(mpz_hash(&o->mpz)));
        case QX_UNARY_OP_POSITIVE:
        case QX_UNARY_OP_INT_MAYBE:
            // Returning the operand itself is sound because no operator here writes into an
            // operand.
            return o_in;
        case QX_UNARY_OP_ABS:
            if (!mpz_is_neg(&o->mpz)) {
                return o_in;
            }
            // The absolute value of a negative number is its negation, so the next case finishes
            // the work.
            [[fallthrough]];
        case QX_UNARY_OP_NEGATIVE: {
            qx_obj_int_t* r = qx_obj_int_new_mpz();
            // The result is not narrowed: negating 2^30 gives -2^30 as a heap object although it
            // would fit a small int.
            mpz_neg_inpl(&r->mpz, &o->mpz);
            return r;
        }
        case QX_UNARY_OP_INVERT: {
            qx_obj_int_t* r = qx_obj_int_new_mpz();
            mpz_not_inpl(&r->mpz, &o->mpz);
            return r;
        }
        default:
            return QX_OBJ_NULL;
    }
}

qx_obj_t qx_obj_int_binary_op(qx_binary_op_t op, qx_obj_t lhs_in, qx_obj_t rhs_in) {
    mpz_dig_t lbuf[MPZ_NUM_DIG_FOR_INT];
    mpz_dig_t rbuf[MPZ_NUM_DIG_FOR_INT];
    mpz_t ltmp;
    mpz_t rtmp;
    const mpz_t* lhs = int_as_mpz(lhs_in, &ltmp, lbuf);
    // A float on the right decides the result type, so the int is converted and float arithmetic
    // takes over.
    if (qx_obj_is_float(rhs_in)) {
        return qx_obj_float_binary_op(op, mpz_as_float(lhs), rhs_in);
    }
    if (qx_obj_is_type(rhs_in, &qx_type_complex)) {
        return qx_obj_complex_binary_op(op, rhs_in, mpz_as_float(lhs), 0);
    }
    if (!qx_obj_is_int(rhs_in)) {
        return qx_obj_int_binary_op_extra_cases(op, lhs_in, rhs_in);
    }
    const mpz_t* rhs = int_as_mpz(rhs_in, &rtmp, rbuf);

    // Ints are never changed in place, so the in-place operators become the plain ones and build a
    // new result. Every test below then sees only the plain form.
    if (op >= QX_BINARY_OP_INPLACE_OR && op <= QX_BINARY_OP_INPLACE_POWER) {
        op = static_cast<qx_binary_op_t>(op + QX_BINARY_OP_INPLACE_TO_PLAIN);
    }
    // Taken out before the general arithmetic because its result is a float, which has no place in
    // an mpz destination.
    if (op == QX_BINARY_OP_TRUE_DIVIDE) {
        check_divisor(rhs);
        return qx_obj_new_float(true_divide(lhs, rhs));
    }
    // A negative exponent gives a fraction, as 2 ** -1 is 0.5, so the power is computed in floats.
    if (op == QX_BINARY_OP_POWER && mpz_is_neg(rhs)) {
        return qx_obj_float_binary_op(op, mpz_as_float(lhs), rhs_in);
    }
    if (op == QX_BINARY_OP_DIVMOD) {
        check_divisor(rhs);
        return divmod_tuple(lhs, rhs);
    }
    // Everything outside the arithmetic range goes to compare, which answers null for what it does
    // not know. Handling it before the allocation below means comparisons create no int object.
    if (op < QX_BINARY_OP_OR || op > QX_BINARY_OP_POWER) {
        return compare(op, lhs, rhs);
    }
    qx_obj_int_t* res = qx_obj_int_new_mpz();
    // The unused result object is simply abandoned, and null tells the caller that the operator is
    // not supported.
    if (!arith(op, &res->mpz, lhs, rhs, rhs_in)) {
        return QX_OBJ_NULL;
    }
    return narrowed(res);
}
