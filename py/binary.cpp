/*
 * Binary packing by typecode.
 *
 * Integers travel as 64-bit values between bytes and objects; a value that
 * leaves the small-int range becomes a big int. Machine ints are stored
 * through qx_binary_set_int, big ints through the int type's to_bytes with its
 * overflow check, so both report out-of-range values with the same errors.
 * Element stores check the narrow ranges themselves: "integer out of range".
 * Half precision is converted in both directions, arrays included.
 */
#include "py/binary.h"

#include <cstring>

#include "py/misc.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "py/sequence.h"
#include "supervisor/shared/translate/translate.h"

namespace {

bool is_signed_code(char c) {
    return c >= 'a' && c <= 'z';
}

bool is_big_int(qx_const_obj_t o) {
    return qx_obj_is_type(o, &qx_type_int);
}

[[noreturn]] void raise_bad_typecode() {
    qx_raise_ValueError(QX_ERROR_TEXT("bad typecode"));
}

size_t native_size(char c) {
    switch (c) {
        case 'b':
        case 'B':
        case QX_BYTEARRAY_TYPECODE:
        case 'x':
            return 1;
        case 'h':
        case 'H':
        case 'e':
            return 2;
        case 'i':
        case 'I':
        case 'l':
        case 'L':
        case 'f':
            return 4;
        case 'q':
        case 'Q':
        case 'd':
            return 8;
        default:
            return 0;
    }
}

qx_obj_t new_int_of(long long v, bool is_signed) {
    if (is_signed || static_cast<unsigned long long>(v) <= static_cast<unsigned long long>(QX_SMALL_INT_MAX)) {
        return qx_obj_new_int_fit(v);
    }
    return qx_obj_new_int_from_ull(static_cast<unsigned long long>(v));
}

float bits_to_float(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

uint32_t float_to_bits(float f) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    return bits;
}

void store_bytes(uint8_t* dest, const void* src, size_t n, bool big_endian) {
    const auto* s = static_cast<const uint8_t*>(src);
    for (size_t i = 0; i < n; ++i) {
        dest[big_endian ? n - 1 - i : i] = s[i];
    }
}

void load_bytes(void* dest, const uint8_t* src, size_t n, bool big_endian) {
    auto* d = static_cast<uint8_t*>(dest);
    for (size_t i = 0; i < n; ++i) {
        d[i] = src[big_endian ? n - 1 - i : i];
    }
}

// The float kinds: 'e', 'f', 'd' read as a float, little-endian or not.
qx_obj_t get_float_field(char c, const uint8_t* p, bool big_endian) {
    if (c == 'e') {
        uint16_t h;
        load_bytes(&h, p, 2, big_endian);
        return qx_obj_new_float(qx_binary_half_to_float(h));
    }
    if (c == 'f') {
        float f;
        load_bytes(&f, p, 4, big_endian);
        return qx_obj_new_float(f);
    }
    uint64_t d;
    load_bytes(&d, p, 8, big_endian);
    return qx_obj_new_float(qx_binary_double_to_float(d));
}

void set_float_field(char c, uint8_t* p, qx_obj_t val, bool big_endian) {
    float f = qx_obj_get_float(val);
    if (c == 'e') {
        uint16_t h = qx_binary_float_to_half(f);
        store_bytes(p, &h, 2, big_endian);
    } else if (c == 'f') {
        store_bytes(p, &f, 4, big_endian);
    } else {
        uint64_t d = qx_binary_float_to_double(f);
        store_bytes(p, &d, 8, big_endian);
    }
}

bool is_float_code(char c) {
    return c == 'e' || c == 'f' || c == 'd';
}

// Element range of a typecode for machine ints: {min, max}; unchecked codes span everything.
struct int_range_t {
    long long min;
    long long max;
};

int_range_t element_range(char c) {
    switch (c) {
        case 'b':
            return {-128, 127};
        case 'B':
        case QX_BYTEARRAY_TYPECODE:
            return {0, 255};
        case 'h':
            return {-32768, 32767};
        case 'H':
            return {0, 65535};
        case 'I':
        case 'L':
        case 'Q':
            return {0, INT64_MAX};
        default:
            return {INT64_MIN, INT64_MAX};
    }
}

// sig >> shift (1 to 63), rounded to nearest with ties to even.
uint64_t shift_right_rounded(uint64_t sig, unsigned shift) {
    uint64_t q = sig >> shift;
    uint64_t rem = sig & ((uint64_t{1} << shift) - 1);
    uint64_t half = uint64_t{1} << (shift - 1);
    return q + (rem > half || (rem == half && (q & 1) != 0));
}

}  // namespace

size_t qx_binary_get_size(char struct_type, char val_type, size_t* palign) {
    size_t size = native_size(val_type);
    bool native = struct_type == '@';
    if (size == 0 || (!native && struct_type != '<' && struct_type != '>') ||
        (!native && val_type == QX_BYTEARRAY_TYPECODE)) {
        raise_bad_typecode();
    }
    if (palign != nullptr) {
        *palign = native ? size : 1;
    }
    return size;
}

long long qx_binary_get_int(size_t size, bool is_signed, bool big_endian, const uint8_t* src) {
    unsigned long long v = 0;
    for (size_t i = 0; i < size; ++i) {
        v = (v << 8) | src[big_endian ? i : size - 1 - i];
    }
    if (is_signed && size < 8 && (v >> (8 * size - 1)) != 0) {
        v |= ~0ull << (8 * size);
    }
    return static_cast<long long>(v);
}

void qx_binary_set_int(size_t dest_sz, uint8_t* dest, size_t val_sz, qx_uint_t val, bool big_endian) {
    uint8_t bytes[sizeof(qx_uint_t)];
    for (size_t i = 0; i < sizeof bytes; ++i) {
        bytes[i] = static_cast<uint8_t>(val >> (8 * i));
    }
    size_t n = QX_MIN(dest_sz, QX_MIN(val_sz, sizeof bytes));
    bool negative = (bytes[n - 1] & 0x80) != 0;
    memset(dest, negative ? 0xff : 0x00, dest_sz);
    store_bytes(big_endian ? dest + dest_sz - n : dest, bytes, n, big_endian);
}

float qx_binary_half_to_float(uint16_t h) {
    uint32_t sign = static_cast<uint32_t>(h & 0x8000) << 16;
    uint32_t exp = (h >> 10) & 0x1f;
    uint32_t mant = h & 0x3ff;
    if (exp == 0x1f) {
        return bits_to_float(sign | 0x7f800000u | (mant << 13));
    }
    if (exp == 0) {
        if (mant == 0) {
            return bits_to_float(sign);
        }
        // Normalise a subnormal half: shift until the hidden bit appears.
        exp = 1;
        while ((mant & 0x400) == 0) {
            mant <<= 1;
            --exp;
        }
        mant &= 0x3ff;
    }
    return bits_to_float(sign | ((exp + 112) << 23) | (mant << 13));
}

uint16_t qx_binary_float_to_half(float f) {
    uint32_t bits = float_to_bits(f);
    uint32_t sign = (bits >> 16) & 0x8000;
    int e = static_cast<int>((bits >> 23) & 0xff);
    if (e == 255) {
        uint32_t m = (bits >> 13) & 0x3ff;
        if ((bits & 0x7fffff) != 0 && m == 0) {
            m = 0x200;  // a NaN whose payload sits in the dropped bits stays a NaN
        }
        return static_cast<uint16_t>(sign | 0x7c00 | m);
    }
    int h = e - 112;
    if (e == 0 || h < -11) {
        return static_cast<uint16_t>(sign);
    }
    if (h >= 31) {
        return static_cast<uint16_t>(sign | 0x7c00);
    }
    uint32_t exp = 0;
    uint32_t m;
    if (h > 0) {
        exp = static_cast<uint32_t>(h);
        m = ((bits >> 13) & 0x3ff) + ((bits >> 12) & 1);
    } else {
        // Exponent 0 and below is a subnormal half: the whole significand in units of 2^-24.
        uint32_t sig = (bits & 0x7fffff) | 0x800000;
        m = ((sig >> (13 - h)) + 1) >> 1;
    }
    // A rounding carry out of the mantissa raises the exponent (to infinity at the top).
    return static_cast<uint16_t>(sign | ((exp << 10) + m));
}

uint64_t qx_binary_float_to_double(float f) {
    uint32_t bits = float_to_bits(f);
    uint64_t sign = static_cast<uint64_t>(bits >> 31) << 63;
    uint32_t e = (bits >> 23) & 0xff;
    uint64_t mant = bits & 0x7fffff;
    if (e == 255) {
        return sign | (uint64_t{0x7ff} << 52) | (mant << 29);
    }
    if (e == 0) {
        if (mant == 0) {
            return sign;
        }
        // A subnormal float is a normal double: shift until the hidden bit appears.
        e = 1;
        while ((mant & 0x800000) == 0) {
            mant <<= 1;
            --e;
        }
        mant &= 0x7fffff;
    }
    return sign | (static_cast<uint64_t>(e + 896) << 52) | (mant << 29);
}

float qx_binary_double_to_float(uint64_t d) {
    uint32_t sign = static_cast<uint32_t>(d >> 63) << 31;
    int e = static_cast<int>((d >> 52) & 0x7ff);
    uint64_t mant = d & ((uint64_t{1} << 52) - 1);
    if (e == 0x7ff) {
        // A NaN keeps its top payload bits and stays quiet.
        return bits_to_float(sign | 0x7f800000u | (mant == 0 ? 0 : 0x400000u | static_cast<uint32_t>(mant >> 29)));
    }
    int f = e - 896;  // the float's biased exponent
    if (e == 0 || f < -24) {
        return bits_to_float(sign);
    }
    uint64_t sig = mant | (uint64_t{1} << 52);
    // Exponent 0 and below is a subnormal float: the significand in units of 2^-149.
    unsigned shift = f > 0 ? 29 : static_cast<unsigned>(30 - f);
    uint64_t m = shift_right_rounded(sig, shift);
    // The hidden bit adds into the exponent, and a rounding carry raises it (to infinity at the top).
    uint32_t exp = f > 0 ? static_cast<uint32_t>(f - 1) : 0;
    uint64_t word = (static_cast<uint64_t>(exp) << 23) + m;
    return bits_to_float(sign | (word >= 0x7f800000u ? 0x7f800000u : static_cast<uint32_t>(word)));
}

qx_obj_t qx_binary_get_val_array(char typecode, const void* items, size_t index) {
    size_t size = native_size(typecode);
    const uint8_t* p = static_cast<const uint8_t*>(items) + index * size;
    if (is_float_code(typecode)) {
        return get_float_field(typecode, p, false);
    }
    return new_int_of(qx_binary_get_int(size, is_signed_code(typecode), false, p), is_signed_code(typecode));
}

void qx_binary_set_val_array(char typecode, void* items, size_t index, qx_obj_t val_in) {
    size_t size = native_size(typecode);
    uint8_t* p = static_cast<uint8_t*>(items) + index * size;
    if (is_float_code(typecode)) {
        set_float_field(typecode, p, val_in, false);
        return;
    }
    if (is_big_int(val_in)) {
        qx_obj_int_to_bytes(val_in, size, p, false, is_signed_code(typecode), true);
        return;
    }
    qx_int_t v = qx_obj_get_int(val_in);
    int_range_t r = element_range(typecode);
    if (v < r.min || v > r.max) {
        qx_raise_msg(&qx_type_OverflowError, QX_ERROR_TEXT("integer out of range"));
    }
    qx_binary_set_int(size, p, sizeof v, static_cast<qx_uint_t>(v), false);
}

qx_obj_t qx_binary_get_val(char struct_type, char val_type, const uint8_t* p_base, const uint8_t** ptr) {
    size_t align;
    size_t size = qx_binary_get_size(struct_type, val_type, &align);
    const uint8_t* p = p_base + (*ptr - p_base + align - 1) / align * align;
    *ptr = p + size;
    bool big_endian = struct_type == '>';
    if (is_float_code(val_type)) {
        return get_float_field(val_type, p, big_endian);
    }
    bool is_signed = is_signed_code(val_type);
    return new_int_of(qx_binary_get_int(size, is_signed, big_endian, p), is_signed);
}

void qx_binary_set_val(char struct_type, char val_type, qx_obj_t val_in, uint8_t* p_base, uint8_t** ptr) {
    size_t align;
    size_t size = qx_binary_get_size(struct_type, val_type, &align);
    uint8_t* p = p_base + (*ptr - p_base + align - 1) / align * align;
    *ptr = p + size;
    bool big_endian = struct_type == '>';
    if (is_float_code(val_type)) {
        set_float_field(val_type, p, val_in, big_endian);
        return;
    }
    bool is_signed = is_signed_code(val_type);
    if (is_big_int(val_in)) {
        qx_obj_int_to_bytes(val_in, size, p, big_endian, is_signed, true);
        return;
    }
    qx_int_t v = qx_obj_get_int(val_in);
    qx_small_int_buffer_overflow_check(v, size, is_signed);
    qx_binary_set_int(size, p, sizeof v, static_cast<qx_uint_t>(v), big_endian);
}
