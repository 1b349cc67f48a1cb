// The ATT client procedures of GATT, one at a time per link: discovery of
// services, characteristics and descriptors, reads (long ones continued with
// blob reads), writes (long ones as prepared writes) and the MTU exchange.
// A procedure is a small state machine: it writes the next request, takes the
// response and either writes the following request or ends with an ATT status.
// Responses come from a peer and are checked before a field is read; a
// malformed one ends the procedure with INVALID_PDU.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/rtos/bluetooth/att_pdu.h"

namespace tn_att {

enum class procedure : uint8_t {
    none,
    mtu,
    services,         // primary services, all or those of `filter`
    characteristics,  // in [start, end], all or those of `filter`
    descriptors,      // in [start, end]
    read,             // one Read Request
    read_long,        // Read, then Read Blob while responses fill the MTU
    write,
    write_long,  // Prepare Write parts, then Execute
};

struct discovered {
    uint16_t handle;       // service or characteristic declaration, or descriptor
    uint16_t end_handle;   // services: the group's end
    uint16_t value_handle; // characteristics
    uint8_t props;         // characteristics
    uuid type;             // the service's, characteristic's or descriptor's UUID
};

struct client {
    procedure proc;
    uint16_t mtu;     // the link's ATT MTU
    uint16_t rx_mtu;  // what this side offers in an MTU exchange
    uint8_t pending;  // opcode of the request in flight, 0 when none
    uint16_t start;
    uint16_t end;
    bool filtered;
    uuid filter;
    uint16_t handle;
    uint16_t offset;
    const uint8_t* data;  // a write's bytes, kept by the caller until done
    uint16_t len;
    // Each item found; false stops the procedure (ending it successfully).
    bool (*on_found)(void* ctx, const discovered& d);
    // Each piece of a read; false stops it.
    bool (*on_data)(void* ctx, const uint8_t* data, size_t len, uint16_t offset);
    // The procedure's end: OK or the ATT error; the handle it concerns.
    void (*on_done)(void* ctx, error status, uint16_t handle);
    void* ctx;
};

void client_init(client* c, uint16_t rx_mtu);
bool client_busy(const client* c);
// Starts the procedure set up in `c` (proc and its fields; a read starts at
// `offset`): writes the first request and returns its length.
size_t client_start(client* c, uint8_t* req);
// Takes a response (or error response) to the request in flight. Returns the
// length of the next request written into `req`, or 0 when the procedure is
// over (on_done has run) or the PDU was not an answer to anything.
size_t client_response(client* c, const uint8_t* rsp, size_t len, uint8_t* req);
// Ends the procedure in flight with `status` (the link went away).
void client_abort(client* c, error status);

}  // namespace tn_att
