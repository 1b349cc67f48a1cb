// The shapes of ATT PDUs (minimum and fixed lengths, opcode included) and the
// UUID forms they carry.
#include "sim/rtos/bluetooth/att_pdu.h"

#include <cstring>

namespace tn_att {

namespace {

// Columns are opcode, kind, minimum length, fixed length and name. The minimum covers the fields
// readers take unchecked: 2 for a Read By Type Response lets the client read the entry size in
// rsp[1]. Whether the list behind it divides evenly is left to the reader.
constexpr pdu_shape shapes[] = {
    {ERROR_RSP, kind::response, 5, 5, "Error Response"},
    {MTU_REQ, kind::request, 3, 3, "Exchange MTU Request"},
    {MTU_RSP, kind::response, 3, 3, "Exchange MTU Response"},
    {FIND_INFO_REQ, kind::request, 5, 5, "Find Information Request"},
    {FIND_INFO_RSP, kind::response, 2, 0, "Find Information Response"},
    {FIND_TYPE_REQ, kind::request, 7, 0, "Find By Type Value Request"},
    {FIND_TYPE_RSP, kind::response, 1, 0, "Find By Type Value Response"},
    {READ_TYPE_REQ, kind::request, 7, 0, "Read By Type Request"},
    {READ_TYPE_RSP, kind::response, 2, 0, "Read By Type Response"},
    {READ_REQ, kind::request, 3, 3, "Read Request"},
    {READ_RSP, kind::response, 1, 0, "Read Response"},
    {READ_BLOB_REQ, kind::request, 5, 5, "Read Blob Request"},
    {READ_BLOB_RSP, kind::response, 1, 0, "Read Blob Response"},
    {READ_GROUP_REQ, kind::request, 7, 0, "Read By Group Type Request"},
    {READ_GROUP_RSP, kind::response, 2, 0, "Read By Group Type Response"},
    {WRITE_REQ, kind::request, 3, 0, "Write Request"},
    {WRITE_RSP, kind::response, 1, 1, "Write Response"},
    {PREP_WRITE_REQ, kind::request, 5, 0, "Prepare Write Request"},
    {PREP_WRITE_RSP, kind::response, 5, 0, "Prepare Write Response"},
    {EXEC_WRITE_REQ, kind::request, 2, 2, "Execute Write Request"},
    {EXEC_WRITE_RSP, kind::response, 1, 1, "Execute Write Response"},
    {NOTIFY, kind::notification, 3, 0, "Handle Value Notification"},
    {INDICATE, kind::indication, 3, 0, "Handle Value Indication"},
    {CONFIRM, kind::confirmation, 1, 1, "Handle Value Confirmation"},
    {WRITE_CMD, kind::command, 3, 0, "Write Command"},
};

// The Bluetooth base UUID 0000xxxx-0000-1000-8000-00805F9B34FB, little-endian.
constexpr uint8_t base_uuid[16] = {0xFB, 0x34, 0x9B, 0x5F, 0x80, 0x00, 0x00, 0x80,
                                   0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Puts the two short bytes into positions 12 and 13, the xxxx of the base. For 0x2800 those become
// 0x00 and 0x28.
uuid widened(const uuid& u) {
    if (u.len == 16) {
        return u;
    }
    uuid w{16, {}};
    memcpy(w.bytes, base_uuid, 16);
    w.bytes[12] = u.bytes[0];
    w.bytes[13] = u.bytes[1];
    return w;
}

}  // namespace

// A linear search, so row order does not matter. The pointer is into the static table and stays
// valid.
const pdu_shape* shape_of(uint8_t op) {
    for (const pdu_shape& s : shapes) {
        if (s.op == op) {
            return &s;
        }
    }
    return nullptr;
}

kind kind_of(uint8_t op) {
    const pdu_shape* s = shape_of(op);
    return s ? s->what : kind::unknown;
}

// The empty PDU is refused before pdu[0] is read. For a Read Request 3 bytes pass while 2 or 4
// fail; a Write Request passes from 3 bytes up, and its upper limit, the MTU, is not tested here.
error check(const uint8_t* pdu, size_t len) {
    if (len == 0) {
        return INVALID_PDU;
    }
    const pdu_shape* s = shape_of(pdu[0]);
    if (!s) {
        return REQUEST_NOT_SUPPORTED;
    }
    if (len < s->min_len || (s->fixed && len != s->fixed)) {
        return INVALID_PDU;
    }
    return OK;
}

// `out` needs 5 bytes, which fit even the smallest MTU.
size_t encode_error(uint8_t* out, uint8_t req_op, uint16_t handle, error err) {
    out[0] = ERROR_RSP;
    out[1] = req_op;
    put16(out + 2, handle);
    out[4] = err;
    return 5;
}

size_t encode_value_pdu(uint8_t* out, uint8_t op, uint16_t handle, const uint8_t* value, size_t len) {
    out[0] = op;
    put16(out + 1, handle);
    // With no bytes to copy, value may be null, which memcpy does not allow.
    if (len) {
        memcpy(out + 3, value, len);
    }
    return 3 + len;
}

uuid uuid16(uint16_t v) {
    uuid u{2, {}};
    put16(u.bytes, v);
    return u;
}

// Any other length leaves `out` untouched. `p` must hold len bytes.
bool uuid_from(const uint8_t* p, size_t len, uuid* out) {
    if (len != 2 && len != 16) {
        return false;
    }
    out->len = uint8_t(len);
    memcpy(out->bytes, p, len);
    return true;
}

// Equal lengths compare directly. Mixed ones are both widened, so a peer that spells 0x2800 in 16
// bytes still matches the short form.
bool uuid_equal(const uuid& a, const uuid& b) {
    if (a.len == b.len) {
        return memcmp(a.bytes, b.bytes, a.len) == 0;
    }
    uuid wa = widened(a);
    uuid wb = widened(b);
    return memcmp(wa.bytes, wb.bytes, 16) == 0;
}

// Matches the 128-bit spelling of `v` as well, through uuid_equal.
bool uuid_is16(const uuid& u, uint16_t v) {
    return uuid_equal(u, uuid16(v));
}

}  // namespace tn_att
