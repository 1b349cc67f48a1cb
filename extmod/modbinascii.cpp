/*
 * The binascii module: hex and base64 conversion and CRC-32 over byte data.
 * Hex conversion is the bytes type's own; base64 is done here in one pass
 * with a bit accumulator, so output sizes are known before anything is
 * written. The CRC-32 is the zlib polynomial, from the inflate library.
 */
#include <cstring>

#include "lib/inflate/inflate.h"
#include "py/argcheck.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "extmod/modules.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/vstr.h"
#include "supervisor/shared/translate/translate.h"

// Converts byte data to and from hex and base64 and computes checksums, each call returning a new
// object. The hex functions and the CRC only adapt arguments for code elsewhere, while both base64
// directions write into a buffer sized from the input length. Inputs are read through the buffer
// protocol; hexlify and unhexlify leave their checks to the bytes functions they call.
qx_obj_t qx_obj_bytes_fromhex(qx_obj_t type_in, qx_obj_t data);

namespace {

// Passing the bytes type makes the result bytes, not str; an optional second argument goes through
// unchanged.
qx_obj_t mod_binascii_hexlify(size_t n_args, const qx_obj_t* args) {
    return qx_obj_bytes_hex(n_args, args, &qx_type_bytes);
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(mod_binascii_hexlify_obj, 1, 2, mod_binascii_hexlify);

qx_obj_t mod_binascii_unhexlify(qx_obj_t data) {
    return qx_obj_bytes_fromhex(const_cast<qx_obj_type_t*>(&qx_type_bytes), data);
}
QX_DEFINE_CONST_FUN_OBJ_1(mod_binascii_unhexlify_obj, mod_binascii_unhexlify);

// A bytes-like object; a str is refused with the standard message.
void get_bytes_like(qx_obj_t data, qx_buffer_info_t* buf) {
    if (qx_obj_is_str(data)) {
        qx_raise_TypeError(QX_ERROR_TEXT("a bytes-like object is required"));
    }
    qx_get_buffer_raise(data, buf, QX_BUFFER_READ);
}

// The inverse of base64_alphabet: letters give 0 to 51, digits 52 to 61, and -1 marks anything
// else, '=' and line breaks included.
int base64_value(uint8_t c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    return c == '/' ? 63 : -1;
}

qx_obj_t mod_binascii_a2b_base64(qx_obj_t data) {
    size_t len;
    const uint8_t* in;
    // A str is accepted here, unlike in the functions that use get_bytes_like.
    if (qx_obj_is_str(data)) {
        in = reinterpret_cast<const uint8_t*>(qx_obj_str_get_data(data, &len));
    } else {
        qx_buffer_info_t buf;
        qx_get_buffer_raise(data, &buf, QX_BUFFER_READ);
        in = static_cast<const uint8_t*>(buf.buf);
        len = buf.len;
    }
    vstr_t vstr;
    // Every significant character carries 6 bits: at most 3/4 of a byte each.
    vstr_init(&vstr, len / 4 * 3 + len % 4 * 3 / 4 + 1);
    // acc collects the bits and pending counts those not yet written out. Old bits may stay in
    // acc, because the cast to char keeps just the low eight after the shift. For "TQ==", 19 and
    // 16 make 1232 with 12 bits pending; shifting by 4 gives 77, the letter M, and leaves 4 bits.
    uint32_t acc = 0;
    unsigned pending = 0;
    bool padding_seen = false;
    for (size_t i = 0; i < len; i++) {
        if (in[i] == '=') {
            // Two leftover bits mean three characters were read and one '=' completes the group;
            // four mean two characters, which need a second '='. Whatever follows complete padding
            // is ignored.
            if (pending == 2 || (pending == 4 && padding_seen)) {
                pending = 0;
                break;
            }
            padding_seen = true;
            continue;
        }
        int v = base64_value(in[i]);
        if (v < 0) {
            // Skipped without touching padding_seen, so a line break may stand between two '='
            // signs, whereas a real character between them starts the padding over.
            continue;
        }
        padding_seen = false;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            vstr.buf[vstr.len++] = static_cast<char>(acc >> pending);
        }
    }
    // Bits left over mean that the last group was cut short or its padding is missing.
    if (pending != 0) {
        qx_raise_ValueError(QX_ERROR_TEXT("incorrect padding"));
    }
    return qx_obj_new_bytes_from_vstr(&vstr);
}
QX_DEFINE_CONST_FUN_OBJ_1(mod_binascii_a2b_base64_obj, mod_binascii_a2b_base64);

constexpr char base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

qx_obj_t mod_binascii_b2a_base64(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    enum { ARG_data, ARG_newline };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_data, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_newline, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(true)},
    };
    qx_arg_val_t args[2];
    qx_arg_parse_all(n_args, pos_args, kw_args, 2, allowed_args, args);
    qx_buffer_info_t buf;
    get_bytes_like(args[ARG_data].u_obj, &buf);
    const uint8_t* in = static_cast<const uint8_t*>(buf.buf);
    // Rounds up to whole groups of three: 5 bytes make 2 groups, so 8 characters and room for the
    // newline.
    size_t groups = buf.len / 3 + (buf.len % 3 != 0);
    vstr_t vstr;
    vstr_init(&vstr, groups * 4 + 1);
    for (size_t i = 0; i < buf.len; i += 3) {
        size_t n = buf.len - i < 3 ? buf.len - i : 3;
        uint32_t v = static_cast<uint32_t>(in[i]) << 16;
        v |= n > 1 ? static_cast<uint32_t>(in[i + 1]) << 8 : 0;
        v |= n > 2 ? in[i + 2] : 0;
        for (size_t k = 0; k < 4; k++) {
            // n input bytes fill n + 1 characters and the rest become '='. A lone M (0x4D) gives
            // indexes 19 and 16, hence "TQ==".
            vstr.buf[vstr.len++] = k <= n ? base64_alphabet[(v >> (18 - 6 * k)) & 0x3f] : '=';
        }
    }
    if (args[ARG_newline].u_bool) {
        vstr.buf[vstr.len++] = '\n';
    }
    return qx_obj_new_bytes_from_vstr(&vstr);
}
QX_DEFINE_CONST_FUN_OBJ_KW(mod_binascii_b2a_base64_obj, 1, mod_binascii_b2a_base64);

qx_obj_t mod_binascii_crc32(size_t n_args, const qx_obj_t* args) {
    qx_buffer_info_t buf;
    get_bytes_like(args[0], &buf);
    // Starting from an earlier result continues that checksum over further data. Truncation lets a
    // negative or oversized Python int serve as the start value.
    uint32_t crc = n_args > 1 ? static_cast<uint32_t>(qx_obj_get_int_truncated(args[1])) : 0;
    crc = tn_crc32(crc, static_cast<const uint8_t*>(buf.buf), buf.len);
    // Built from an unsigned value, so the result is never negative.
    return qx_obj_new_int_from_uint(crc);
}
QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(mod_binascii_crc32_obj, 1, 2, mod_binascii_crc32);

const qx_rom_map_elem_t binascii_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_binascii)},
    {QX_ROM_QSTR(QX_QSTR_hexlify), QX_ROM_PTR(&mod_binascii_hexlify_obj)},
    {QX_ROM_QSTR(QX_QSTR_unhexlify), QX_ROM_PTR(&mod_binascii_unhexlify_obj)},
    {QX_ROM_QSTR(QX_QSTR_a2b_base64), QX_ROM_PTR(&mod_binascii_a2b_base64_obj)},
    {QX_ROM_QSTR(QX_QSTR_b2a_base64), QX_ROM_PTR(&mod_binascii_b2a_base64_obj)},
    {QX_ROM_QSTR(QX_QSTR_crc32), QX_ROM_PTR(&mod_binascii_crc32_obj)},
};
QX_DEFINE_CONST_DICT(binascii_globals, binascii_globals_table);

}  // namespace

QX_DEFINE_CONST_MODULE(qx_module_binascii, binascii_globals);
