// ATT PDUs as they cross a link: opcodes, error codes, and the one table that
// says how long each PDU must be. Every reader of a peer's PDU checks it
// against that table before touching a field, so the procedures can read
// fixed fields without bounds checks of their own. Multi-byte fields are
// little-endian on the air.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tn_att {

enum opcode : uint8_t {
    ERROR_RSP = 0x01,
    MTU_REQ = 0x02,
    MTU_RSP = 0x03,
    FIND_INFO_REQ = 0x04,
    FIND_INFO_RSP = 0x05,
    FIND_TYPE_REQ = 0x06,
    FIND_TYPE_RSP = 0x07,
    READ_TYPE_REQ = 0x08,
    READ_TYPE_RSP = 0x09,
    READ_REQ = 0x0A,
    READ_RSP = 0x0B,
    READ_BLOB_REQ = 0x0C,
    READ_BLOB_RSP = 0x0D,
    READ_GROUP_REQ = 0x10,
    READ_GROUP_RSP = 0x11,
    WRITE_REQ = 0x12,
    WRITE_RSP = 0x13,
    PREP_WRITE_REQ = 0x16,
    PREP_WRITE_RSP = 0x17,
    EXEC_WRITE_REQ = 0x18,
    EXEC_WRITE_RSP = 0x19,
    NOTIFY = 0x1B,
    INDICATE = 0x1D,
    CONFIRM = 0x1E,
    WRITE_CMD = 0x52,
};

enum error : uint8_t {
    OK = 0x00,
    INVALID_HANDLE = 0x01,
    READ_NOT_PERMITTED = 0x02,
    WRITE_NOT_PERMITTED = 0x03,
    INVALID_PDU = 0x04,
    INSUFFICIENT_AUTHENTICATION = 0x05,
    REQUEST_NOT_SUPPORTED = 0x06,
    INVALID_OFFSET = 0x07,
    INSUFFICIENT_AUTHORIZATION = 0x08,
    PREPARE_QUEUE_FULL = 0x09,
    ATTRIBUTE_NOT_FOUND = 0x0A,
    ATTRIBUTE_NOT_LONG = 0x0B,
    INSUFFICIENT_KEY_SIZE = 0x0C,
    INVALID_VALUE_LENGTH = 0x0D,
    UNLIKELY = 0x0E,
    INSUFFICIENT_ENCRYPTION = 0x0F,
    UNSUPPORTED_GROUP_TYPE = 0x10,
    INSUFFICIENT_RESOURCES = 0x11,
};

// The smallest ATT MTU of LE, and the largest this host takes.
constexpr uint16_t DEFAULT_MTU = 23;
constexpr uint16_t MAX_MTU = 515;
// Bit 6 of an opcode marks a command: never answered, unknown ones ignored.
constexpr uint8_t COMMAND_FLAG = 0x40;

enum class kind : uint8_t { unknown, request, response, command, notification, indication, confirmation };

struct pdu_shape {
    uint8_t op;
    kind what;
    uint8_t min_len;  // opcode included
    uint8_t fixed;    // 0 when the PDU may be longer than min_len
    const char* name;
};

// The table's row for `op`, or nullptr for an opcode this host does not know.
const pdu_shape* shape_of(uint8_t op);
kind kind_of(uint8_t op);
// OK when `pdu` has its opcode's shape; INVALID_PDU otherwise (and for an
// empty PDU); REQUEST_NOT_SUPPORTED for an unknown opcode.
error check(const uint8_t* pdu, size_t len);

inline uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
inline void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Writes the error response to `req_op` about `handle`; returns its length (5).
size_t encode_error(uint8_t* out, uint8_t req_op, uint16_t handle, error err);
// A notification or indication of `len` value bytes; the caller checks the MTU.
size_t encode_value_pdu(uint8_t* out, uint8_t op, uint16_t handle, const uint8_t* value, size_t len);

// A UUID as ATT carries it: 2 or 16 little-endian bytes. A 16-bit one is
// equal to its 128-bit form on the Bluetooth base UUID.
struct uuid {
    uint8_t len;  // 2 or 16
    uint8_t bytes[16];
};
uuid uuid16(uint16_t v);
bool uuid_from(const uint8_t* p, size_t len, uuid* out);
bool uuid_equal(const uuid& a, const uuid& b);
bool uuid_is16(const uuid& u, uint16_t v);

}  // namespace tn_att
