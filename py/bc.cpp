/*
 * Encoders and decoders of the code record's fields (see bc.h).
 *
 * The signature and size encoders share one packer: a list of fields, each
 * with the bit width it takes in the first byte and in every further byte;
 * further bytes are written only while some field still has bits left. The
 * decoder walks the same tables, so the two cannot drift apart.
 */
#include "py/bc.h"

namespace {

struct field_layout_t {
    uint8_t first_shift, first_bits;  // in the first byte
    uint8_t more_shift, more_bits;    // in each further byte
};

// Signature fields, in the order S E F A K D.
constexpr field_layout_t signature_layout[] = {
    {3, 4, 4, 2},  // S
    {2, 1, 1, 1},  // E
    {0, 0, 6, 1},  // F
    {0, 2, 2, 1},  // A
    {0, 0, 3, 1},  // K
    {0, 0, 0, 1},  // D
};
enum { SIG_S, SIG_E, SIG_F, SIG_A, SIG_K, SIG_D, SIG_NUM };

// Size fields: C then I.
constexpr field_layout_t size_layout[] = {
    {0, 1, 0, 1},  // C
    {1, 6, 1, 6},  // I
};

template <size_t N>
size_t pack_fields(uint8_t* buf, const field_layout_t (&layout)[N], size_t (&v)[N]) {
    bool first = true;
    size_t n = 0;
    for (;;) {
        uint8_t byte = 0;
        for (size_t i = 0; i < N; ++i) {
            uint8_t shift = first ? layout[i].first_shift : layout[i].more_shift;
            uint8_t bits = first ? layout[i].first_bits : layout[i].more_bits;
            byte |= static_cast<uint8_t>((v[i] & ((1u << bits) - 1)) << shift);
            v[i] >>= bits;
        }
        first = false;
        bool more = false;
        for (size_t i = 0; i < N; ++i) {
            more |= v[i] != 0;
        }
        buf[n++] = static_cast<uint8_t>(byte | (more ? 0x80 : 0));
        if (!more) {
            return n;
        }
    }
}

// The layout is a template argument so that every shift and mask is a
// constant: this runs on every call of a function whose prelude does not fit
// the one-byte fields decoded in line (bc.h).
template <const auto& Layout, size_t N>
void unpack_fields(const uint8_t** ip, size_t (&v)[N]) {
    const uint8_t* p = *ip;
    uint8_t byte = *p++;
#pragma GCC unroll 8
    for (size_t i = 0; i < N; ++i) {
        v[i] = (byte >> Layout[i].first_shift) & ((1u << Layout[i].first_bits) - 1);
    }
    // Further byte k holds each field's group k, at bit first_bits + k * more_bits.
    for (unsigned k = 0; (byte & 0x80) != 0; ++k) {
        byte = *p++;
#pragma GCC unroll 8
        for (size_t i = 0; i < N; ++i) {
            size_t group = (byte >> Layout[i].more_shift) & ((1u << Layout[i].more_bits) - 1);
            unsigned pos = Layout[i].first_bits + k * Layout[i].more_bits;
            // Groups beyond the word's width can only be zero in valid input.
            if (pos < sizeof(size_t) * 8) {
                v[i] |= group << pos;
            }
        }
    }
    *ip = p;
}

}  // namespace

size_t qx_encode_uint_len(size_t value) {
    size_t n = 1;
    while (value >>= 7) {
        ++n;
    }
    return n;
}

size_t qx_encode_uint(uint8_t* buf, size_t value) {
    size_t n = qx_encode_uint_len(value);
    for (size_t i = n; i-- > 0;) {
        buf[i] = static_cast<uint8_t>((value & 0x7f) | (i + 1 < n ? 0x80 : 0));
        value >>= 7;
    }
    return n;
}

size_t qx_encode_sint(uint8_t* buf, intptr_t value) {
    uint8_t tmp[6];
    size_t n = 0;
    intptr_t v = value;
    do {
        tmp[n++] = static_cast<uint8_t>(v & 0x7f);
        v >>= 7;  // arithmetic
    } while (v != 0 && v != -1);
    // The leading group's bit 6 carries the sign.
    bool neg = value < 0;
    if (((tmp[n - 1] & 0x40) != 0) != neg) {
        tmp[n++] = neg ? 0x7f : 0x00;
    }
    for (size_t i = 0; i < n; ++i) {
        buf[i] = static_cast<uint8_t>(tmp[n - 1 - i] | (i + 1 < n ? 0x80 : 0));
    }
    return n;
}

intptr_t qx_decode_sint(const uint8_t** ptr) {
    const uint8_t* p = *ptr;
    uintptr_t value = (*p & 0x40) ? ~uintptr_t{0} : 0;
    uint8_t b;
    do {
        b = *p++;
        value = (value << 7) | (b & 0x7f);
    } while (b & 0x80);
    *ptr = p;
    return static_cast<intptr_t>(value);
}

size_t qx_bc_encode_signature(uint8_t* buf, size_t n_state, size_t n_exc_stack, size_t scope_flags,
                              size_t n_pos_args, size_t n_kwonly_args, size_t n_def_pos_args) {
    size_t v[SIG_NUM] = {n_state - 1, n_exc_stack, scope_flags, n_pos_args, n_kwonly_args, n_def_pos_args};
    return pack_fields(buf, signature_layout, v);
}

size_t qx_bc_encode_size(uint8_t* buf, size_t n_info, size_t n_cell) {
    size_t v[2] = {n_cell, n_info};
    return pack_fields(buf, size_layout, v);
}

void qx_bc_decode_prelude_any(const uint8_t** ip, qx_bc_prelude_t* out) {
    size_t sig[SIG_NUM];
    unpack_fields<signature_layout>(ip, sig);
    size_t sz[2];
    unpack_fields<size_layout>(ip, sz);
    out->n_state = sig[SIG_S] + 1;
    out->n_exc_stack = sig[SIG_E];
    out->scope_flags = sig[SIG_F];
    out->n_pos_args = sig[SIG_A];
    out->n_kwonly_args = sig[SIG_K];
    out->n_def_pos_args = sig[SIG_D];
    out->n_cell = sz[0];
    out->n_info = sz[1];
}

size_t qx_bc_get_line(const uint8_t* line_info, const uint8_t* line_info_top, size_t bc_offset) {
    size_t line = 1;
    while (line_info < line_info_top) {
        size_t b, l;
        if ((line_info[0] & 0x80) == 0) {
            b = line_info[0] & 0x1f;
            l = (line_info[0] >> 5) & 0x3;
            line_info += 1;
        } else {
            b = line_info[0] & 0xf;
            l = (static_cast<size_t>(line_info[0] & 0x70) << 4) | line_info[1];
            line_info += 2;
        }
        if (b > bc_offset) {
            break;
        }
        bc_offset -= b;
        line += l;
    }
    return line;
}
