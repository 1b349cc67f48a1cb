/*
 * The int type: its record, int(), printing and number formatting, and the
 * methods bit_length, to_bytes and from_bytes. Arithmetic on two small ints
 * is the runtime's fast path; everything else reaches qx_obj_int_binary_op
 * (the big-int file).
 *
 * Formatting writes small ints backwards from the end of the caller's
 * buffer and big ints forwards from its start; either way the buffer is
 * grown on the heap first when the worst-case size does not fit, and the
 * caller frees a buffer that is not its own.
 */
#include "py/objint.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/binary.h"
#include "py/misc.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/parsenum_obj.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/vstr.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Supplies the int type's constructor, printer, number formatting and byte conversions, and the
// record that binds them to the operators. Calls choose a route by the form of the value: a small
// int is worked out here in one machine word, while a heap int goes to the function whose name
// ends in _impl. Plain printing and qx_print_qx_int both get their digits from
// qx_obj_int_formatted; the second then adds sign, prefix and padding. Nothing is kept between
// calls. Formatting starts in a buffer on the caller's stack, and comparing pointers afterwards
// tells whether a heap buffer replaced it and must be freed.
[[noreturn]] void overflow_buffer(size_t nbytes) {
    qx_raise_msg_varg(&qx_type_OverflowError, QX_ERROR_TEXT("value would overflow a %d byte buffer"),
                      static_cast<int>(nbytes));
}

// A machine int into a field of len bytes: a field wider than the value is
// sign-filled first, and the value's bytes go to its low end.
void store_small(size_t len, uint8_t* buf, qx_int_t value, bool big_endian) {
    // Filling first leaves the loop only the value's own bytes to write: -2 in six little-endian
    // bytes becomes fe ff ff ff ff ff. A len of 0 writes nothing.
    memset(buf, value < 0 ? 0xff : 0x00, len);
    size_t n = QX_MIN(len, sizeof(qx_int_t));
    for (size_t i = 0; i < n; ++i) {
        // The cast to unsigned makes the shift bring in zeros whatever the sign, and capping n at
        // the word size keeps the shift count below the word's width.
        uint8_t b = static_cast<uint8_t>(static_cast<qx_uint_t>(value) >> (8 * i));
        buf[big_endian ? len - 1 - i : i] = b;
    }
}

// Compares exact types, so an instance of a class derived from one of these four gives false.
bool is_repeatable(qx_const_obj_t o) {
    const qx_obj_type_t* t = qx_obj_get_type(o);
    return t == &qx_type_str || t == &qx_type_bytes || t == &qx_type_tuple || t == &qx_type_list;
}

qx_obj_t int_bit_length(qx_obj_t self_in) {
    self_in = qx_obj_native_value(self_in);  // an instance of a derived class
    if (!qx_obj_is_small_int(self_in)) {
        return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(qx_obj_int_bit_length_impl(self_in)));
    }
    qx_int_t v = QX_OBJ_SMALL_INT_VALUE(self_in);
    // Negating in the unsigned type yields the magnitude without signed overflow. For -8 it is 8,
    // with 28 leading zeros in 32 bits, so the answer is 4.
    qx_uint_t mag = v < 0 ? -static_cast<qx_uint_t>(v) : static_cast<qx_uint_t>(v);
    // __builtin_clz is undefined for 0, so zero needs its own answer.
    return QX_OBJ_NEW_SMALL_INT(mag == 0 ? 0 : 32 - __builtin_clz(mag));
}
QX_DEFINE_CONST_FUN_OBJ_1(int_bit_length_obj, int_bit_length);

bool big_endian_of(qx_obj_t byteorder) {
    return byteorder != QX_OBJ_NEW_QSTR(QX_QSTR_little);
}

// Both argument tables keep their entries in this order, so one set of indexes serves both. The
// first slot is the buffer for from_bytes and the length for to_bytes.
enum { ARG_BYTES_OR_LENGTH, ARG_BYTEORDER, ARG_SIGNED, ARG_NUM };

constexpr qx_arg_t from_bytes_args[] = {
    {QX_QSTR_bytes, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
    {QX_QSTR_byteorder, QX_ARG_OBJ, QX_ROM_QSTR(QX_QSTR_big)},
    {QX_QSTR_signed, QX_ARG_KW_ONLY | QX_ARG_BOOL, {}},
};

qx_obj_t int_from_bytes(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    qx_arg_val_t a[ARG_NUM];
    // args[0] is the class the method was called on, so parsing starts one further along.
    qx_arg_parse_all(n_args - 1, args + 1, kw_args, ARG_NUM, from_bytes_args, a);
    if (a[ARG_SIGNED].u_bool) {
        qx_raise_NotImplementedError_varg(QX_ERROR_TEXT("%q=%q"), QX_QSTR_signed, QX_QSTR_True);
    }
    qx_buffer_info_t info;
    qx_get_buffer_raise(a[ARG_BYTES_OR_LENGTH].u_obj, &info, QX_BUFFER_READ);
    qx_obj_t order = a[ARG_BYTEORDER].u_obj;
    if (order != QX_OBJ_NEW_QSTR(QX_QSTR_little) && order != QX_OBJ_NEW_QSTR(QX_QSTR_big)) {
        qx_arg_error_invalid(QX_QSTR_byteorder);
    }
    bool big_endian = big_endian_of(order);
    const auto* bytes = static_cast<const uint8_t*>(info.buf);
    // Most significant byte first, in a machine word while the value stays small.
    qx_uint_t value = 0;
    // Leading zero bytes leave value at 0 and so never force a big int, however long the buffer
    // is. An empty buffer gives 0.
    for (size_t i = 0; i < info.len; ++i) {
        // Another byte fits only up to here: 0x3fffff << 8 | 0xff is 0x3fffffff, the largest small
        // int. Past it the next byte must give at least 2^30, so the partial word is dropped and
        // the whole buffer is read again as a big int.
        if (value > 0x3fffff) {
            return qx_obj_int_from_bytes_impl(big_endian, info.len, bytes);
        }
        value = value << 8 | bytes[big_endian ? i : info.len - 1 - i];
    }
    return qx_obj_new_int_from_uint(value);
}
// The minimum of 2 counts the class and the bytes argument.
QX_DEFINE_CONST_FUN_OBJ_KW(int_from_bytes_fun_obj, 2, int_from_bytes);
QX_DEFINE_CONST_CLASSMETHOD_OBJ(int_from_bytes_obj, &int_from_bytes_fun_obj);

constexpr qx_arg_t to_bytes_args[] = {
    {QX_QSTR_length, QX_ARG_INT, qx_arg_val_t(qx_rom_obj_t{uintptr_t{1}})},
    {QX_QSTR_byteorder, QX_ARG_OBJ, QX_ROM_QSTR(QX_QSTR_big)},
    {QX_QSTR_signed, QX_ARG_KW_ONLY | QX_ARG_BOOL, {}},
};

qx_obj_t int_to_bytes(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    qx_arg_val_t a[ARG_NUM];
    qx_arg_parse_all(n_args - 1, args + 1, kw_args, ARG_NUM, to_bytes_args, a);
    qx_int_t len = a[ARG_BYTES_OR_LENGTH].u_int;
    // Refused before the cast to size_t, which would turn a negative length into a huge one.
    if (len < 0) {
        qx_raise_msg(&qx_type_ValueError, nullptr);
    }
    vstr_t vstr;
    vstr_init_len(&vstr, static_cast<size_t>(len));
    // The final true asks for the overflow check, so a value that does not fit raises instead of
    // losing its high bytes: 256 in one byte is an OverflowError.
    qx_obj_int_to_bytes(args[0], static_cast<size_t>(len), reinterpret_cast<uint8_t*>(vstr.buf),
                        big_endian_of(a[ARG_BYTEORDER].u_obj), a[ARG_SIGNED].u_bool, true);
    return qx_obj_new_bytes_from_vstr(&vstr);
}
// Only the receiver is required, since the table gives length a default of 1 and byteorder a
// default of big.
QX_DEFINE_CONST_FUN_OBJ_KW(int_to_bytes_obj, 1, int_to_bytes);

constexpr qx_rom_map_elem_t int_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_bit_length), QX_ROM_PTR(&int_bit_length_obj)},
    {QX_ROM_QSTR(QX_QSTR_from_bytes), QX_ROM_PTR(&int_from_bytes_obj)},
    {QX_ROM_QSTR(QX_QSTR_to_bytes), QX_ROM_PTR(&int_to_bytes_obj)},
};
QX_DEFINE_CONST_DICT(int_locals_dict, int_locals_table);

// Sign and base prefix in front of the digits, or the digits zero-padded
// to the precision behind them (flag QX_PF_FLAG_PAD_AFTER_SIGN).
int print_padded_after_sign(const qx_print_t* print, char sign, const char* prefix, const char* digits, size_t n,
                            unsigned flags, char fill, int width, int prec) {
    int chars = 0;
    int prefix_len = static_cast<int>(strlen(prefix));
    // Only the separator bits are kept for the precision case. The adjust flags must not reach the
    // digits, whose zeros belong on their left even when the whole number is left-adjusted.
    unsigned sep_flags = flags & (0xffu << QX_PF_FLAG_SEP_POS);
    if (prec > 1) {
        // In 64 bits: a precision near INT_MAX plus the sign and prefix passes it.
        long long field = QX_MAX(static_cast<long long>(n), static_cast<long long>(prec)) + (sign != 0) + prefix_len;
        // The sign and prefix count towards the width: 42 with sign '-', precision 5 and width 8
        // makes a field of 6, so two spaces go in front of -00042.
        int spaces = width > field ? static_cast<int>(width - field) : 0;
        bool left = (flags & QX_PF_FLAG_LEFT_ADJUST) != 0;
        if (!left) {
            chars += qx_print_strn(print, "", 0, 0, ' ', spaces);
        }
        chars += qx_print_strn(print, &sign, sign != 0, 0, ' ', 0);
        chars += qx_print_strn(print, prefix, static_cast<size_t>(prefix_len), 0, ' ', 0);
        chars += qx_print_strn(print, digits, n, sep_flags, '0', prec);
        if (left) {
            chars += qx_print_strn(print, "", 0, 0, ' ', spaces);
        }
        return chars;
    }
    // With no precision the fill goes between prefix and digits, so what is already printed comes
    // off the width first. Sign '-', digits 42, fill '*' and width 6 give -***42 when no adjust
    // flag is set.
    if (sign != 0) {
        chars += qx_print_strn(print, &sign, 1, 0, ' ', 0);
        --width;
    }
    chars += qx_print_strn(print, prefix, static_cast<size_t>(prefix_len), 0, ' ', 0);
    width -= prefix_len;
    return chars + qx_print_strn(print, digits, n, flags, fill, width);
}

}  // namespace

qx_obj_t qx_obj_int_binary_op_extra_cases(qx_binary_op_t op, qx_obj_t lhs_in, qx_obj_t rhs_in) {
    // A bool is not an int for qx_obj_is_int, so it is turned into 0 or 1 and the operation is
    // dispatched afresh.
    if (rhs_in == qx_const_false || rhs_in == qx_const_true) {
        return qx_binary_op(op, lhs_in, QX_OBJ_NEW_SMALL_INT(rhs_in == qx_const_true));
    }
    // Swapping the operands puts the sequence on the left, so that its own type carries out the
    // repetition.
    if (op == QX_BINARY_OP_MULTIPLY && is_repeatable(rhs_in)) {
        return qx_binary_op(op, rhs_in, lhs_in);
    }
    return QX_OBJ_NULL;
}

void qx_small_int_buffer_overflow_check(qx_int_t value, size_t nbytes, bool is_signed) {
    // Zero fits any field, even one of no bytes, so it has to leave before the zero-length test.
    if (value == 0) {
        return;
    }
    if (!is_signed && value < 0) {
        qx_raise_msg(&qx_type_OverflowError, QX_ERROR_TEXT("can't convert negative int to unsigned"));
    }
    // A machine word that has passed the sign test fits four bytes, signed or not, and returning
    // here also keeps the shift below small.
    if (nbytes > 3) {
        return;
    }
    // Must come before the bound is computed: a signed field of 0 bytes would shift by -1.
    if (nbytes == 0) {
        overflow_buffer(nbytes);
    }
    long long v = value;
    // One byte gives a bound of 128 when signed, allowing -128 to 127, and of 256 when unsigned,
    // allowing 0 to 255.
    long long bound = 1ll << (8 * nbytes - (is_signed ? 1 : 0));
    if (v >= bound || (is_signed && v < -bound)) {
        overflow_buffer(nbytes);
    }
}

bool qx_obj_int_to_bytes(qx_obj_t self_in, size_t len, uint8_t* buf, bool big_endian, bool is_signed,
                         bool overflow_check) {
    // The _impl routine casts straight to the heap object, so small ints must not enter this
    // branch. They and other int-like objects are reduced to a machine word below.
    if (qx_obj_is_type(self_in, &qx_type_int)) {
        return qx_obj_int_to_bytes_impl(self_in, len, buf, big_endian, is_signed, overflow_check);
    }
    qx_int_t v = qx_obj_get_int(self_in);
    if (overflow_check) {
        qx_small_int_buffer_overflow_check(v, len, is_signed);
    }
    store_small(len, buf, v, big_endian);
    return true;
}

bool qx_obj_int_get_ll_maybe(qx_obj_t self_in, long long* value) {
    uint8_t le[8];
    // With the check off, a value that needs more than 64 bits comes back as false instead of an
    // exception. Small and big ints share this path, as both write the same sign-extended bytes.
    if (!qx_obj_int_to_bytes(self_in, sizeof le, le, false, true, false)) {
        return false;
    }
    *value = qx_binary_get_int(sizeof le, true, false, le);
    return true;
}

size_t qx_int_format_size(size_t num_bits, int base, const char* prefix, char comma) {
    static constexpr uint8_t log_base2_floor[] = {0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4};
    // Keeps the table index in range and the divisor non-zero, because the entry for base 1 is 0.
    QX_REQUIRE(base >= 2 && base <= 16);
    // Dividing by the floor of log2 overestimates the digits for bases that are not powers of two:
    // 32 bits in base 10 give 32 / 3 = 10.
    size_t digits = num_bits / log_base2_floor[base - 1];
    size_t commas = comma == 0 ? 0 : (digits + 1) / (base == 10 ? 3 : 4);
    size_t prefix_len = prefix == nullptr ? 0 : strlen(prefix);
    // The 3 covers the sign, the terminator and one digit lost to the truncating division. For 32
    // bits in base 10 with separators that is 10 + 3 + 3 = 16.
    return digits + commas + prefix_len + 3;
}

char* qx_obj_int_formatted(char** buf, size_t* buf_size, size_t* fmt_size, qx_const_obj_t self_in, int base,
                           const char* prefix, char base_char, char comma) {
    if (!qx_obj_is_small_int(self_in)) {
        return qx_obj_int_formatted_impl(buf, buf_size, fmt_size, self_in, base, prefix, base_char, comma);
    }
    size_t needed = qx_int_format_size(8 * sizeof(qx_int_t), base, prefix, comma);
    if (needed > *buf_size) {
        *buf = m_new<char>(needed);
        *buf_size = needed;
    }
    char* start = *buf;
    char* end = start + *buf_size;
    char* s = end;
    *--s = '\0';
    qx_int_t v = QX_OBJ_SMALL_INT_VALUE(self_in);
    qx_uint_t mag = v < 0 ? -static_cast<qx_uint_t>(v) : static_cast<qx_uint_t>(v);
    if (mag == 0) {
        *--s = '0';
    }
    unsigned group = base == 10 ? 3 : 4;
    unsigned in_group = 0;
    while (mag != 0 && s > start) {
        unsigned d = static_cast<unsigned>(mag % static_cast<qx_uint_t>(base));
        mag /= static_cast<qx_uint_t>(base);
        *--s = static_cast<char>(d < 10 ? '0' + d : base_char + d - 10);
        // Requiring mag to be non-zero means a separator is written only if another digit follows,
        // so 123456 becomes 123,456 with no leading mark.
        if (comma != 0 && mag != 0 && ++in_group == group && s > start) {
            *--s = comma;
            in_group = 0;
        }
    }
    size_t prefix_len = prefix == nullptr ? 0 : strlen(prefix);
    if (static_cast<size_t>(s - start) >= prefix_len) {
        s -= prefix_len;
        if (prefix_len != 0) {
            memcpy(s, prefix, prefix_len);
        }
    }
    // Written last because the text grows leftwards, which puts the minus before the prefix, as in
    // -0x1f.
    if (v < 0 && s > start) {
        *--s = '-';
    }
    *fmt_size = static_cast<size_t>(end - s) - 1;
    return s;
}

namespace {

// Decimal digits group by three, but the '_' zero-pad pattern groups by four:
// such a number is padded as with ',' (groups of three) and the marks swapped.
int print_decimal_underscore_zero_padded(const qx_print_t* print, qx_obj_t x, unsigned flags, int width, int prec) {
    vstr_t vstr;
    qx_print_t tmp;
    vstr_init_print(&vstr, 16, &tmp);
    // Replacing the separator also keeps the call below from being routed back into this function.
    flags = (flags & ~(0xffu << QX_PF_FLAG_SEP_POS)) | (static_cast<unsigned>(',') << QX_PF_FLAG_SEP_POS);
    qx_print_qx_int(&tmp, x, 10, 'a', static_cast<int>(flags), '0', width, prec);
    for (size_t i = 0; i < vstr.len; ++i) {
        if (vstr.buf[i] == ',') {
            vstr.buf[i] = '_';
        }
    }
    size_t len = vstr.len;
    print->print_strn(print->data, vstr.buf, len);
    vstr_clear(&vstr);
    return static_cast<int>(len);
}

}  // namespace

int qx_print_qx_int(const qx_print_t* print, qx_obj_t x, int base, int base_char, int flags_in, char fill, int width,
                    int prec) {
    auto flags = static_cast<unsigned>(flags_in);
    if (base == 10 && fill == '0' && qx_pf_separator(flags) == '_' &&
        (flags & (QX_PF_FLAG_LEFT_ADJUST | QX_PF_FLAG_CENTER_ADJUST)) == 0) {
        return print_decimal_underscore_zero_padded(print, x, flags, width, prec);
    }
    // Other numeric objects are reduced to an int here, since the formatter accepts only the small
    // and heap forms.
    if (!qx_obj_is_int(x)) {
        x = qx_obj_new_int(qx_obj_get_int(x));
    }
    if ((flags & (QX_PF_FLAG_LEFT_ADJUST | QX_PF_FLAG_CENTER_ADJUST)) == 0 && fill == '0') {
        prec = QX_MAX(prec, width);
        width = 0;
    }
    char prefix[4] = "";
    if (flags & QX_PF_FLAG_SHOW_PREFIX) {
        // The letter follows the case of base_char: from 'a' the offsets 1, 14 and 23 give b, o
        // and x, from 'A' the capitals.
        prefix[0] = '0';
        if (base == 2) {
            prefix[1] = static_cast<char>(base_char + 1);
        } else if (base == 8 && (flags & QX_PF_FLAG_SHOW_OCTAL_LETTER)) {
            prefix[1] = static_cast<char>(base_char + 14);
        } else if (base == 16) {
            prefix[1] = static_cast<char>(base_char + 23);
        } else if (base == 10) {
            prefix[0] = '\0';
        }
    }
    char sign = (flags & QX_PF_FLAG_SHOW_SIGN) ? '+' : (flags & QX_PF_FLAG_SPACE_SIGN) ? ' ' : '\0';
    if (prec > 1) {
        flags |= QX_PF_FLAG_PAD_AFTER_SIGN;
    }
    bool after_sign = (flags & QX_PF_FLAG_PAD_AFTER_SIGN) != 0;
    char stack_buf[4 * sizeof(qx_int_t)];
    char* buf = stack_buf;
    size_t buf_size = sizeof stack_buf;
    size_t n = 0;
    // When padding goes after the sign the prefix is held back, so that print_padded_after_sign
    // can put the fill between it and the digits.
    char* s = qx_obj_int_formatted(&buf, &buf_size, &n, x, base, after_sign ? nullptr : prefix,
                                   static_cast<char>(base_char), static_cast<char>(qx_pf_separator(flags)));
    int chars;
    if (after_sign) {
        // The minus is taken off the text and passed separately, or the fill would land in front
        // of it. It also overrides a requested plus or space.
        if (*s == '-') {
            sign = '-';
            ++s;
            --n;
        }
        chars = print_padded_after_sign(print, sign, prefix, s, n, flags, fill, width, prec);
    } else {
        // The unused '-' position always leaves room for one sign character.
        if (sign != 0 && *s != '-') {
            // Text at the very start of the buffer, as big ints give, has no byte before it, so it
            // moves up by one with its terminator. Otherwise the sign goes into the free byte in
            // front.
            if (s == buf) {
                memmove(s + 1, s, n + 1);
            } else {
                --s;
            }
            *s = sign;
            ++n;
        }
        chars = qx_print_strn(print, s, n, flags, fill, width);
    }
    // Frees buf, not s, which may point into the middle of the block.
    if (buf != stack_buf) {
        m_free(buf);
    }
    return chars;
}

void qx_obj_int_print(const qx_print_t* print, qx_obj_t self_in, qx_print_kind_t) {
    char stack_buf[16];
    char* buf = stack_buf;
    size_t buf_size = sizeof stack_buf;
    size_t n = 0;
    // A small int needs 10 + 3 = 13 bytes here, so only big ints can outgrow the 16-byte buffer.
    const char* s = qx_obj_int_formatted(&buf, &buf_size, &n, self_in, 10, nullptr, 'a', 0);
    print->print_strn(print->data, s, n);
    if (buf != stack_buf) {
        m_free(buf);
    }
}

qx_obj_t qx_obj_int_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_arg_check_num_sig(n_args, n_kw, qx_fun_sig(0, 2, false));
    if (n_args == 0) {
        return QX_OBJ_NEW_SMALL_INT(0);
    }
    if (n_args == 2) {
        size_t len;
        const char* s = qx_obj_str_get_data(args[0], &len);
        return qx_parse_num_integer(s, len, static_cast<int>(qx_obj_get_int(args[1])), nullptr);
    }
    // A derived class's own __int__ comes first; the rest works on its native value.
    qx_obj_t as_int = qx_unary_op(QX_UNARY_OP_INT_MAYBE, args[0]);
    if (as_int != QX_OBJ_NULL) {
        return as_int;
    }
    qx_obj_t x = qx_obj_native_value(args[0]);
    qx_buffer_info_t info;
    // Text and bytes-like objects are parsed as base 10; another base takes the two-argument form
    // above.
    if (qx_get_buffer(x, &info, QX_BUFFER_READ)) {
        return qx_parse_num_integer(static_cast<const char*>(info.buf), info.len, 10, nullptr);
    }
    if (qx_obj_is_float(x)) {
        return qx_obj_new_int_from_float(qx_obj_float_get(x));
    }
    qx_raise_TypeError_int_conversion(x);
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_int, QX_QSTR_int, QX_TYPE_FLAG_PRINT_JSON, QX_SLOT(make_new, qx_obj_int_make_new),
                         QX_SLOT(print, qx_obj_int_print), QX_SLOT(unary_op, qx_obj_int_unary_op),
                         QX_SLOT(binary_op, qx_obj_int_binary_op), QX_SLOT(locals_dict, &int_locals_dict));
