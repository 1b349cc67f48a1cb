// The ATT server of one link: it answers a client's PDUs from an attribute
// database it sees only through `database` (so the board's GATT services and
// a scripted peer's table are served by the same procedures), checking each
// attribute's permissions against the link's security first.
// It keeps the link's ATT MTU and its queue of prepared writes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/rtos/bluetooth/att_pdu.h"

namespace tn_att {

// Attribute permissions as the server checks them (the host's bit values).
enum perm : uint16_t {
    PERM_READ = 0x0001,
    PERM_WRITE = 0x0002,
    PERM_READ_ENCRYPT = 0x0004,
    PERM_WRITE_ENCRYPT = 0x0008,
    PERM_READ_AUTHEN = 0x0010,
    PERM_WRITE_AUTHEN = 0x0020,
    PERM_PREPARE_WRITE = 0x0040,
    PERM_READ_LESC = 0x0080,
    PERM_WRITE_LESC = 0x0100,
};

struct attr_info {
    uint16_t handle;
    uuid type;
    uint16_t perm;
};

// Flags passed to `database::write`.
enum write_flag : uint8_t { WRITE_FLAG_CMD = 0x01, WRITE_FLAG_EXECUTE = 0x02 };

struct database {
    // The attribute with the smallest handle at or above `from`; false when none.
    bool (*next)(void* ctx, uint16_t from, attr_info* out);
    // Value bytes from `offset`, at most `cap`: the count, or minus an ATT error.
    int (*read)(void* ctx, void* link, uint16_t handle, uint16_t offset, uint8_t* buf, uint16_t cap);
    // Stores `len` bytes at `offset`: the count written, or minus an ATT error.
    int (*write)(void* ctx, void* link, uint16_t handle, uint16_t offset, const uint8_t* data, uint16_t len,
                 uint8_t flags);
    void* ctx;
};

// Security of the link: level 1 open, 2 encrypted, 3 authenticated, 4 LE
// Secure Connections authenticated; `keys` when the peer is bonded or paired.
struct security {
    uint8_t level;
    bool keys;
};

// Room for a 512-byte value written in parts at the smallest MTU.
constexpr size_t PREP_QUEUE_LEN = 32;
constexpr size_t PREP_QUEUE_BYTES = 1024;

struct prepared {
    uint16_t handle;
    uint16_t offset;
    uint16_t len;
    uint16_t at;  // where its bytes start in server::prep_data
};

struct server {
    const database* db;
    void* link;  // passed to the database's calls
    uint16_t mtu;
    uint16_t rx_mtu;  // what this side offers in an MTU exchange
    security sec;
    uint8_t prep_count;
    uint16_t prep_bytes;
    prepared preps[PREP_QUEUE_LEN];
    uint8_t prep_data[PREP_QUEUE_BYTES];
};

void server_init(server* s, const database* db, void* link);
// Answers one PDU from the client into `rsp` (room for MAX_MTU bytes). Returns
// the response's length, 0 when the PDU gets none (commands, confirmations,
// responses sent to a server by mistake).
size_t serve(server* s, const uint8_t* pdu, size_t len, uint8_t* rsp);
// The error a read (`write` false) or write of an attribute with `perm` gets
// on a link with `sec`; OK when allowed.
error access_error(uint16_t perm, const security& sec, bool write);

}  // namespace tn_att
