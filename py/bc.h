/*
 * The code record of one bytecode function, and the encodings inside it.
 *
 * A code record is one byte array: signature, size bytes, information
 * section (name, argument names, line table), cell section, instructions.
 * Counts and indexes are uints: big-endian 7-bit groups, bit 7 set on every
 * byte but the last. The signature packs n_state - 1 (S), the exception-stack
 * depth (E), the scope flags (F), the positional (A), keyword-only (K) and
 * default (D) argument counts into bit groups spread over as many bytes as
 * the values need, least significant group first; the size bytes pack the
 * cell-section length (C) and the information length (I) the same way.
 * Everything here is an external format shared with precompiled modules.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/bc0.h"

// Scope flags, also the F field of the signature.
enum : uint8_t {
    QX_SCOPE_FLAG_GEN_BODY = 0x01,
    QX_SCOPE_FLAG_DBL_STAR_PARAM = 0x02,
    QX_SCOPE_FLAG_STAR_PARAM = 0x04,
    QX_SCOPE_FLAG_KWONLY_DEFAULTS = 0x08,
    QX_SCOPE_FLAG_ASYNC_BODY = 0x10,
};

// The fields of a signature and size bytes, decoded.
struct qx_bc_prelude_t {
    size_t n_state;
    size_t n_exc_stack;
    size_t scope_flags;
    size_t n_pos_args;
    size_t n_kwonly_args;
    size_t n_def_pos_args;
    size_t n_info;  // bytes of the information section
    size_t n_cell;  // bytes of the cell section
};

// uint encoding. qx_encode_uint writes into buf (at least 5 bytes) and
// returns the byte count.
size_t qx_encode_uint(uint8_t* buf, size_t value);
size_t qx_encode_uint_len(size_t value);
// The decoders are in line: argument binding walks the argument names.
inline size_t qx_decode_uint(const uint8_t** ptr) {
    const uint8_t* p = *ptr;
    size_t value = 0;
    uint8_t b;
    do {
        b = *p++;
        value = (value << 7) | (b & 0x7f);
    } while (b & 0x80);
    *ptr = p;
    return value;
}
inline size_t qx_decode_uint_value(const uint8_t* ptr) {
    return qx_decode_uint(&ptr);
}
inline const uint8_t* qx_decode_uint_skip(const uint8_t* ptr) {
    while (*ptr++ & 0x80) {
    }
    return ptr;
}

// Signed encoding (operand of LOAD_CONST_SMALL_INT): buf needs 5 bytes.
size_t qx_encode_sint(uint8_t* buf, intptr_t value);
intptr_t qx_decode_sint(const uint8_t** ptr);

// Signature and size bytes. The encoders write into buf (at least 16 bytes)
// and return the byte count; the decoder advances *ip past both.
size_t qx_bc_encode_signature(uint8_t* buf, size_t n_state, size_t n_exc_stack, size_t scope_flags,
                              size_t n_pos_args, size_t n_kwonly_args, size_t n_def_pos_args);
size_t qx_bc_encode_size(uint8_t* buf, size_t n_info, size_t n_cell);
void qx_bc_decode_prelude_any(const uint8_t** ip, qx_bc_prelude_t* out);

// Every call decodes its function's prelude, and most small functions fit
// both fields in one byte each: that case is decoded in line.
inline void qx_bc_decode_prelude(const uint8_t** ip, qx_bc_prelude_t* out) {
    const uint8_t* p = *ip;
    const unsigned sig = p[0];
    const unsigned size = p[1];  // a signature byte when the signature goes on: then unused
    if (((sig | size) & 0x80) != 0) {
        qx_bc_decode_prelude_any(ip, out);
        return;
    }
    out->n_state = ((sig >> 3) & 0xf) + 1;
    out->n_exc_stack = (sig >> 2) & 1;
    out->scope_flags = 0;
    out->n_pos_args = sig & 3;
    out->n_kwonly_args = 0;
    out->n_def_pos_args = 0;
    out->n_cell = size & 1;
    out->n_info = (size >> 1) & 0x3f;
    *ip = p + 2;
}

// Jump operands: decoded offset relative to the byte after the operand.
inline intptr_t qx_bc_decode_jump(const uint8_t** ip, bool is_signed) {
    const uint8_t* p = *ip;
    intptr_t value = p[0];
    intptr_t bias = 0x40;
    if (value & 0x80) {
        value = (value & 0x7f) | (intptr_t{p[1]} << 7);
        bias = 0x4000;
        p += 2;
    } else {
        p += 1;
    }
    *ip = p;
    return is_signed ? value - bias : value;
}

// The source line of the instruction at bc_offset, from the line table that
// runs from line_info up to line_info_top.
size_t qx_bc_get_line(const uint8_t* line_info, const uint8_t* line_info_top, size_t bc_offset);
