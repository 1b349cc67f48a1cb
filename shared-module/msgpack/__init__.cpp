/*
 * MessagePack over a byte stream. Every multi-byte number is big-endian;
 * writing picks the shortest form for each length or integer, reading takes
 * every form. Strings are made through the UTF-8-checking constructor, so
 * malformed text is refused, and counts are checked before anything is
 * allocated for them. Nesting is bounded by the machine-stack check.
 */
#include "shared-module/msgpack/__init__.h"

#include <cstring>

#include "py/binary.h"
#include "py/nlr.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/vstr.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// The state of one pack or unpack call, built by open_stream on the caller's stack and handed down
// by pointer through the whole recursion. The stream's function table is looked up once there, so
// the byte helpers below call it directly for each piece of data.
struct msgpack_stream_t {
    qx_obj_t stream;
    const qx_stream_p_t* ops;
    qx_obj_t hook;  // default when packing, ext_hook when unpacking; null when none
    // Consulted by read_array alone; packing passes false.
    bool use_list;
};

// ---- writing

void write_bytes(msgpack_stream_t* s, const void* buf, size_t len) {
    // An empty string or buffer must stop here: a write result of 0 is taken below as the end of
    // the stream and would raise EOFError.
    if (len == 0) {
        return;
    }
    int err = 0;
    qx_uint_t n = s->ops->write(s->stream, buf, len, &err);
    if (n == QX_STREAM_ERROR) {
        qx_raise_OSError(err);
    }
    if (n == 0) {
        nlr_raise(qx_obj_new_exception(&qx_type_EOFError));
    }
}

// Sends the low n bytes of v, highest first, for n up to 8. With v = 0x1234 and n = 2 the shifts
// are 8 and 0, giving 12 34. Higher bytes are dropped silently, so the caller must pick an n that
// holds the value.
void write_be(msgpack_stream_t* s, uint64_t v, size_t n) {
    uint8_t buf[8];
    for (size_t i = 0; i < n; ++i) {
        buf[i] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
    }
    write_bytes(s, buf, n);
}

void write_code(msgpack_stream_t* s, uint8_t code) {
    write_bytes(s, &code, 1);
}

// A length with its code: the 1-byte form below 256, the 2-byte to 65535, else 4 bytes.
void write_size(msgpack_stream_t* s, uint8_t code8, size_t len) {
    if (len < 256) {
        write_code(s, code8);
        write_be(s, len, 1);
    } else if (len <= 0xffff) {
        // The three codes of a family are consecutive, so only the first is passed in. A 300-byte
        // string with code8 0xd9 is headed da 01 2c.
        write_code(s, static_cast<uint8_t>(code8 + 1));
        write_be(s, len, 2);
    } else {
        write_code(s, static_cast<uint8_t>(code8 + 2));
        write_be(s, len, 4);
    }
}

// A container count: the fix form up to 15, then 2 or 4 bytes.
void write_count(msgpack_stream_t* s, uint8_t fix, uint8_t code16, size_t n) {
    if (n <= 15) {
        // The count sits in the low four bits of the fix code: three array items give 0x93.
        write_code(s, static_cast<uint8_t>(fix + n));
    } else if (n <= 0xffff) {
        write_code(s, code16);
        write_be(s, n, 2);
    } else {
        write_code(s, static_cast<uint8_t>(code16 + 1));
        write_be(s, n, 4);
    }
}

// Packs an int that fits 64 bits (signed, or unsigned when non-negative);
// false for a wider one.
bool pack_int(msgpack_stream_t* s, qx_obj_t o) {
    uint8_t be[9];
    bool negative = qx_obj_int_sign(o) < 0;
    // Nine bytes hold every value below 2^64 with its sign; a non-negative
    // value needs the top byte 0, a negative one the top two bytes' sign.
    if (!qx_obj_int_to_bytes(o, sizeof(be), be, true, true, false)) {
        return false;
    }
    uint8_t fill = negative ? 0xff : 0x00;
    // 2^63 arrives as 00 80 .. and passes; -2^63 is ff 80 .. and passes too, but one less is ff 7f
    // .. and is refused, since its low eight bytes alone would read as positive.
    if (be[0] != fill || (negative && (be[1] & 0x80) == 0)) {
        return false;
    }
    const uint8_t* v = be + 1;
    size_t lead = 0;
    // Skips bytes that only repeat the sign. The limit of 7 leaves one byte to send for 0 and -1,
    // where all eight equal the fill.
    while (lead < 7 && v[lead] == fill) {
        lead++;
    }
    size_t len = 8 - lead;
    // Values from -32 to 127 are their own code byte, with no header.
    if (len == 1 && (negative ? v[7] >= 0xe0 : v[7] <= 0x7f)) {
        write_bytes(s, v + 7, 1);
        return true;
    }
    // A negative number whose first kept byte has a clear top bit would read back as positive, so
    // it keeps one sign byte more. -200 ends in ff 38: len goes from 1 to 2 and the output is d1
    // ff 38.
    if (negative && (v[lead] & 0x80) == 0) {
        len++;
    }
    // Only widths 1, 2, 4 and 8 exist, so len is rounded up. 70000 needs three bytes and goes out
    // as ce 00 01 11 70, the padding coming from the fill bytes already in front of it.
    size_t width = len <= 1 ? 1 : len <= 2 ? 2 : len <= 4 ? 4 : 8;
    uint8_t code = static_cast<uint8_t>((negative ? 0xd0 : 0xcc) + (width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3));
    write_code(s, code);
    write_bytes(s, v + 8 - width, width);
    return true;
}

void pack(msgpack_stream_t* s, qx_obj_t o, qx_obj_t default_handler);

void pack_items(msgpack_stream_t* s, size_t n, const qx_obj_t* items, qx_obj_t default_handler) {
    write_count(s, 0x90, 0xdc, n);
    for (size_t i = 0; i < n; ++i) {
        pack(s, items[i], default_handler);
    }
}

void pack_dict(msgpack_stream_t* s, qx_obj_t o, qx_obj_t default_handler) {
    qx_map_t* map = &static_cast<qx_obj_dict_t*>(o)->map;
    // The count goes out before the entries, so it must equal the number of filled slots; the
    // table may have holes, which is why the loop runs over alloc and tests each slot.
    write_count(s, 0x80, 0xde, map->used);
    for (size_t pos = 0; pos < map->alloc; ++pos) {
        if (qx_map_slot_is_filled(map, pos)) {
            pack(s, map->table[pos].key, default_handler);
            pack(s, map->table[pos].value, default_handler);
        }
    }
}

void pack_ext(msgpack_stream_t* s, const mod_msgpack_extype_obj_t* ext) {
    qx_buffer_info_t buf;
    qx_get_buffer_raise(ext->data, &buf, QX_BUFFER_READ);
    static constexpr size_t fixed[] = {1, 2, 4, 8, 16};
    size_t k = 0;
    // Payloads of 1, 2, 4, 8 or 16 bytes have a code that implies the length: 8 bytes stop at k =
    // 3 and get 0xd7. Other lengths, 0 included, need an explicit length field.
    while (k < 5 && fixed[k] != buf.len) {
        k++;
    }
    if (k < 5) {
        write_code(s, static_cast<uint8_t>(0xd4 + k));
    } else {
        write_size(s, 0xc7, buf.len);
    }
    // The type code follows the length and keeps only its low byte, so -1 is sent as ff; read_ext
    // restores the sign.
    write_be(s, static_cast<uint8_t>(ext->code), 1);
    write_bytes(s, buf.buf, buf.len);
}

void pack_float(msgpack_stream_t* s, qx_float_t f) {
    uint32_t bits;
    // Copies the bit pattern, which requires a four-byte qx_float_t. 1.0 goes out as ca 3f 80 00
    // 00.
    memcpy(&bits, &f, sizeof bits);
    write_code(s, 0xca);
    write_be(s, bits, 4);
}

void pack(msgpack_stream_t* s, qx_obj_t o, qx_obj_t default_handler) {
    // Lists and dicts recurse through here, so this check is what ends a list that contains
    // itself.
    qx_cstack_check();
    // An int too wide for 64 bits is not an error yet: it falls through the tests below and can
    // still reach the default handler.
    if (qx_obj_is_int(o) && pack_int(s, o)) {
        return;
    }
    if (qx_obj_is_str(o)) {
        size_t len;
        const char* data = qx_obj_str_get_data(o, &len);
        if (len <= 31) {
            write_code(s, static_cast<uint8_t>(0xa0 + len));
        } else {
            write_size(s, 0xd9, len);
        }
        write_bytes(s, data, len);
    } else if (qx_obj_is_type(o, &mod_msgpack_exttype_type)) {
        pack_ext(s, static_cast<const mod_msgpack_extype_obj_t*>(o));
    } else if (qx_obj_is_type(o, &qx_type_tuple) || qx_obj_is_type(o, &qx_type_list)) {
        size_t n;
        qx_obj_t* items;
        qx_obj_get_array(o, &n, &items);
        pack_items(s, n, items, default_handler);
    } else if (qx_obj_is_type(o, &qx_type_dict)) {
        pack_dict(s, o, default_handler);
    } else if (qx_obj_is_float(o)) {
        pack_float(s, qx_obj_float_get(o));
    } else if (o == qx_const_none || o == qx_const_false || o == qx_const_true) {
        write_code(s, o == qx_const_none ? 0xc0 : o == qx_const_false ? 0xc2 : 0xc3);
    } else {
        // The buffer test comes after the string and ExtType tests, so text keeps its string codes
        // and only what is left is written as binary.
        qx_buffer_info_t buf;
        if (qx_get_buffer(o, &buf, QX_BUFFER_READ)) {
            write_size(s, 0xc4, buf.len);
            write_bytes(s, buf.buf, buf.len);
        } else if (default_handler != QX_OBJ_NULL) {
            // The handler's result is packed with no handler, at every depth inside it, so a
            // handler that keeps returning unsupported values ends in ValueError rather than
            // endless recursion.
            pack(s, qx_call_function_1(default_handler, o), QX_OBJ_NULL);
        } else {
            qx_raise_ValueError(QX_ERROR_TEXT("no default packer"));
        }
    }
}

// ---- reading

void read_bytes(msgpack_stream_t* s, void* buf, size_t len) {
    int err = 0;
    qx_uint_t n = s->ops->read(s->stream, buf, len, &err);
    if (n == QX_STREAM_ERROR) {
        qx_raise_OSError(err);
    }
    // A result of 0 means the end of the stream, so callers must not ask for zero bytes;
    // read_into_vstr skips its loop for an empty payload.
    if (n == 0) {
        nlr_raise(qx_obj_new_exception(&qx_type_EOFError));
    }
    // A partial read is refused, not continued, so the stream has to deliver each requested piece
    // whole.
    if (n != len) {
        qx_raise_ValueError(QX_ERROR_TEXT("short read"));
    }
}

uint64_t read_be(msgpack_stream_t* s, size_t n) {
    uint8_t buf[8];
    read_bytes(s, buf, n);
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        v = v << 8 | buf[i];
    }
    return v;
}

// The bytes of a string, byte string or extension, read in pieces so that a
// length the stream cannot meet fails on the stream, not on the heap.
void read_into_vstr(msgpack_stream_t* s, size_t len, vstr_t* vstr) {
    // The first allocation is capped at 256 bytes and grows only as data arrives: a length of 600
    // is read as 256, 256 and 88.
    vstr_init(vstr, len < 256 ? len : 256);
    while (len > 0) {
        size_t piece = len < 256 ? len : 256;
        read_bytes(s, vstr_add_len(vstr, piece), piece);
        len -= piece;
    }
}

qx_obj_t read_bin(msgpack_stream_t* s, size_t len) {
    vstr_t vstr;
    read_into_vstr(s, len, &vstr);
    return qx_obj_new_bytes_from_vstr(&vstr);
}

qx_obj_t read_str(msgpack_stream_t* s, size_t len) {
    vstr_t vstr;
    read_into_vstr(s, len, &vstr);
    return qx_obj_new_str_from_vstr(&vstr);
}

qx_obj_t read_ext(msgpack_stream_t* s, size_t len) {
    // The type code is a signed byte and precedes the payload, so it must be read first; ff
    // becomes -1.
    qx_obj_t code = QX_OBJ_NEW_SMALL_INT(static_cast<int8_t>(read_be(s, 1)));
    qx_obj_t data = read_bin(s, len);
    if (s->hook != QX_OBJ_NULL) {
        qx_obj_t args[2] = {code, data};
        return qx_call_function_n_kw(s->hook, 2, 0, args);
    }
    auto* ext = qx_obj_malloc<mod_msgpack_extype_obj_t>(&mod_msgpack_exttype_type);
    ext->code = QX_OBJ_SMALL_INT_VALUE(code);
    ext->data = data;
    return ext;
}

qx_obj_t unpack(msgpack_stream_t* s);

qx_obj_t read_array(msgpack_stream_t* s, size_t n) {
    if (n > 0x3fffffff) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q too long"), QX_QSTR_array);
    }
    // The list starts empty instead of being sized from the count, so a false count fails when the
    // stream runs out.
    qx_obj_t list = qx_obj_new_list(0, nullptr);
    for (size_t i = 0; i < n; ++i) {
        qx_obj_list_append(list, unpack(s));
    }
    // The choice applies at every nesting level. An array used as a map key can be hashed only in
    // its tuple form.
    if (s->use_list) {
        return list;
    }
    size_t len;
    qx_obj_t* items;
    qx_obj_get_array(list, &len, &items);
    return qx_obj_new_tuple(len, items);
}

qx_obj_t read_map(msgpack_stream_t* s, size_t n) {
    if (n >= 0x20000000) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q too long"), QX_QSTR_map);
    }
    qx_obj_t dict = qx_obj_new_dict(0);
    for (size_t i = 0; i < n; ++i) {
        // The key needs its own statement: C++ does not fix the order in which arguments are
        // evaluated, so two unpack calls in one argument list could swap key and value. A repeated
        // key keeps the last value.
        qx_obj_t key = unpack(s);
        qx_obj_dict_store(dict, key, unpack(s));
    }
    return dict;
}

qx_obj_t read_float32(uint32_t bits) {
    qx_float_t f;
    memcpy(&f, &bits, sizeof f);
    return qx_obj_new_float(f);
}

// Narrowed on the bit pattern: no double arithmetic on a single-precision FPU.
qx_obj_t read_float64(uint64_t bits) {
    return qx_obj_new_float(qx_binary_double_to_float(bits));
}

qx_obj_t read_signed(uint64_t v, size_t n) {
    // Moves the sign bit of an n-byte value to bit 63, then shifts back arithmetically. For fe
    // with n = 1 the shift is 56 and the result -2. n must be 1 to 8.
    unsigned shift = static_cast<unsigned>(64 - 8 * n);
    return qx_obj_new_int_from_ll(static_cast<long long>(v << shift) >> shift);
}

qx_obj_t unpack(msgpack_stream_t* s) {
    qx_cstack_check();
    uint8_t code = static_cast<uint8_t>(read_be(s, 1));
    // The cast covers both ranges of single-byte ints: 7f stays 127, e0 becomes -32 and ff becomes
    // -1. The range tests that follow rely on these codes being gone and must stay in ascending
    // order.
    if (code <= 0x7f || code >= 0xe0) {
        return QX_OBJ_NEW_SMALL_INT(static_cast<int8_t>(code));
    }
    if (code <= 0x8f) {
        return read_map(s, code & 0x0f);
    }
    if (code <= 0x9f) {
        return read_array(s, code & 0x0f);
    }
    if (code <= 0xbf) {
        return read_str(s, code & 0x1f);
    }
    // Field widths, indexed by a code's distance from the first of its family.
    static constexpr uint8_t width[4] = {1, 2, 4, 8};
    switch (code) {
        case 0xc0:
            return qx_const_none;
        case 0xc2:
            return qx_const_false;
        case 0xc3:
            return qx_const_true;
        case 0xc4:
        case 0xc5:
        case 0xc6:
            return read_bin(s, static_cast<size_t>(read_be(s, width[code - 0xc4])));
        case 0xc7:
        case 0xc8:
        case 0xc9:
            return read_ext(s, static_cast<size_t>(read_be(s, width[code - 0xc7])));
        case 0xca:
            return read_float32(static_cast<uint32_t>(read_be(s, 4)));
        case 0xcb:
            return read_float64(read_be(s, 8));
        case 0xcc:
        case 0xcd:
        case 0xce:
        case 0xcf:
            // The unsigned constructor keeps values from 2^63 up positive.
            return qx_obj_new_int_from_ull(read_be(s, width[code - 0xcc]));
        case 0xd0:
        case 0xd1:
        case 0xd2:
        case 0xd3:
            return read_signed(read_be(s, width[code - 0xd0]), width[code - 0xd0]);
        case 0xd4:
        case 0xd5:
        case 0xd6:
        case 0xd7:
        case 0xd8:
            // The length is implied by the code: 0xd4 gives 1 byte, 0xd8 gives 16.
            return read_ext(s, size_t{1} << (code - 0xd4));
        case 0xd9:
        case 0xda:
        case 0xdb:
            return read_str(s, static_cast<size_t>(read_be(s, width[code - 0xd9])));
        case 0xdc:
        case 0xdd:
            // Arrays and maps have no one-byte count form, hence the + 1: 0xdc reads two bytes and
            // 0xdd four.
            return read_array(s, static_cast<size_t>(read_be(s, width[code - 0xdc + 1])));
        case 0xde:
        case 0xdf:
            return read_map(s, static_cast<size_t>(read_be(s, width[code - 0xde + 1])));
        // Only 0xc1 gets here.
        default:
            qx_raise_ValueError(QX_ERROR_TEXT("Invalid format"));
    }
}

msgpack_stream_t open_stream(qx_obj_t stream, unsigned op, qx_obj_t hook, bool use_list) {
    return {stream, qx_get_stream_raise(stream, op), hook, use_list};
}

}  // namespace

// Output goes straight to the stream as the value is walked, so when packing raises midway, the
// bytes already written stay there.
void common_hal_msgpack_pack(qx_obj_t obj, qx_obj_t stream, qx_obj_t default_handler) {
    msgpack_stream_t s = open_stream(stream, QX_STREAM_OP_WRITE, default_handler, false);
    pack(&s, obj, default_handler);
}

// Reads exactly one value and leaves the stream just behind it, so repeated calls read consecutive
// values.
qx_obj_t common_hal_msgpack_unpack(qx_obj_t stream, qx_obj_t ext_hook, bool use_list) {
    msgpack_stream_t s = open_stream(stream, QX_STREAM_OP_READ, ext_hook, use_list);
    return unpack(&s);
}
