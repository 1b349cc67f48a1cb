// The client side of the GATT procedures. Discovery lists continue from the
// handle after the last entry and end at "attribute not found", at the range's
// end, or when an entry does not move forward (a peer repeating itself must not
// loop us forever).
#include "sim/rtos/bluetooth/att_client.h"

#include <algorithm>
#include <cstring>

namespace tn_att {

namespace {

constexpr uint16_t PRIMARY_SERVICE = 0x2800;
constexpr uint16_t CHARACTERISTIC = 0x2803;

// Clears proc and pending before on_done runs, so client_busy is already false inside the
// callback. The 0 it returns lets a handler end the procedure and report "nothing to send" in one
// statement.
size_t finish(client* c, error status, uint16_t handle) {
    c->proc = procedure::none;
    c->pending = 0;
    if (c->on_done) {
        c->on_done(c->ctx, status, handle);
    }
    return 0;
}

// Remembers the opcode, which client_response needs to match the answer. A request sent without
// passing here gets its answer dropped.
size_t request(client* c, uint8_t* req, size_t len) {
    c->pending = req[0];
    return len;
}

// Builds the requests that start with a handle range. Find Information carries no type and stops
// at 5 bytes. Find By Type Value appends the filter UUID as the value sought: 9 bytes for a 16-bit
// UUID, 23 for a 128-bit one, which just fits the default MTU.
size_t range_request(client* c, uint8_t* req, uint8_t op, uint16_t type) {
    req[0] = op;
    put16(req + 1, c->start);
    put16(req + 3, c->end);
    if (op == FIND_INFO_REQ) {
        return request(c, req, 5);
    }
    put16(req + 5, type);
    if (op == FIND_TYPE_REQ) {
        memcpy(req + 7, c->filter.bytes, c->filter.len);
        return request(c, req, 7 + c->filter.len);
    }
    return request(c, req, 7);
}

size_t next_request(client* c, uint8_t* req);

// Moves a discovery on past `last`; ends it when the range is used up.
size_t continue_after(client* c, uint16_t last, uint8_t* req) {
    // The second test also protects the addition below: last = 0xFFFF is at or past any end, so
    // last + 1 cannot wrap to 0.
    if (last < c->start || last >= c->end) {
        return finish(c, OK, 0);
    }
    c->start = uint16_t(last + 1);
    return next_request(c, req);
}

// Sends the part at offset. The header takes 5 bytes, so at MTU 23 a 40-byte value goes out as
// parts of 18, 18 and 4. The offset stays put until take_prepared has checked the echo.
size_t write_part(client* c, uint8_t* req) {
    uint16_t part = uint16_t(std::min<size_t>(c->len - c->offset, c->mtu - 5u));
    req[0] = PREP_WRITE_REQ;
    put16(req + 1, c->handle);
    put16(req + 3, c->offset);
    memcpy(req + 5, c->data + c->offset, part);
    return request(c, req, 5 + part);
}

// Builds the request from the fields of `c` alone, so the same code serves the first request and
// each continuation; handlers advance start or offset and call it again.
size_t next_request(client* c, uint8_t* req) {
    switch (c->proc) {
        case procedure::mtu:
            req[0] = MTU_REQ;
            put16(req + 1, c->rx_mtu);
            return request(c, req, 3);
        case procedure::services:
            // Here the peer does the filtering. For characteristics the request carries no filter,
            // and take_characteristics compares each entry itself.
            return range_request(c, req, c->filtered ? FIND_TYPE_REQ : READ_GROUP_REQ, PRIMARY_SERVICE);
        case procedure::characteristics: return range_request(c, req, READ_TYPE_REQ, CHARACTERISTIC);
        case procedure::descriptors: return range_request(c, req, FIND_INFO_REQ, 0);
        case procedure::read:
        case procedure::read_long:
            req[0] = c->offset ? READ_BLOB_REQ : READ_REQ;
            put16(req + 1, c->handle);
            // Written for a plain read too, where the length of 3 leaves it out, so req needs room
            // for 5 bytes either way.
            put16(req + 3, c->offset);
            return request(c, req, c->offset ? 5 : 3);
        case procedure::write:
            req[0] = WRITE_REQ;
            put16(req + 1, c->handle);
            memcpy(req + 3, c->data, c->len);
            return request(c, req, 3 + c->len);
        case procedure::write_long: return write_part(c, req);
        case procedure::none: break;
    }
    return 0;
}

// Without a callback the discovery runs on to its end.
bool found(client* c, const discovered& d) {
    return !c->on_found || c->on_found(c->ctx, d);
}

size_t take_services(client* c, const uint8_t* rsp, size_t len, uint8_t* req) {
    uint16_t last = 0;
    if (rsp[0] == FIND_TYPE_RSP) {
        // Entries are two handles, 4 bytes. An empty list is malformed: a peer with nothing to
        // report answers with an error instead.
        if ((len - 1) % 4 || len == 1) {
            return finish(c, INVALID_PDU, 0);
        }
        for (size_t at = 1; at < len; at += 4) {
            // This response carries no UUIDs, so the type is the filter that was asked for.
            discovered d{get16(rsp + at), get16(rsp + at + 2), 0, 0, c->filter};
            last = d.end_handle;
            if (!found(c, d)) {
                return finish(c, OK, 0);
            }
        }
        return continue_after(c, last, req);
    }
    size_t entry = rsp[1];
    // Two handles plus a 2-byte or 16-byte UUID. The size is tested first, so a peer's 0 never
    // reaches the modulo.
    if ((entry != 6 && entry != 20) || (len - 2) % entry || len == 2) {
        return finish(c, INVALID_PDU, 0);
    }
    for (size_t at = 2; at < len; at += entry) {
        discovered d{get16(rsp + at), get16(rsp + at + 2), 0, 0, {}};
        uuid_from(rsp + at + 4, entry - 4, &d.type);
        if (d.end_handle < d.handle || d.handle < c->start) {
            return finish(c, INVALID_PDU, d.handle);
        }
        last = d.end_handle;
        if (!found(c, d)) {
            return finish(c, OK, 0);
        }
    }
    return continue_after(c, last, req);
}

size_t take_characteristics(client* c, const uint8_t* rsp, size_t len, uint8_t* req) {
    size_t entry = rsp[1];
    // Declaration handle (2), properties (1), value handle (2), then the UUID: 7 or 21 bytes.
    if ((entry != 7 && entry != 21) || (len - 2) % entry || len == 2) {
        return finish(c, INVALID_PDU, 0);
    }
    uint16_t last = 0;
    for (size_t at = 2; at < len; at += entry) {
        discovered d{get16(rsp + at), 0, get16(rsp + at + 3), rsp[at + 2], {}};
        uuid_from(rsp + at + 5, entry - 5, &d.type);
        if (d.handle < c->start || d.handle < last) {
            return finish(c, INVALID_PDU, d.handle);
        }
        last = d.handle;
        // An entry the filter rejects has still moved `last`, so the next request starts behind
        // it.
        if ((!c->filtered || uuid_equal(d.type, c->filter)) && !found(c, d)) {
            return finish(c, OK, 0);
        }
    }
    return continue_after(c, last, req);
}

size_t take_descriptors(client* c, const uint8_t* rsp, size_t len, uint8_t* req) {
    // Format 1 means 16-bit UUIDs and 2 means 128-bit ones; other values give 0 and are refused
    // before the modulo.
    size_t ulen = rsp[1] == 1 ? 2 : rsp[1] == 2 ? 16 : 0;
    if (!ulen || (len - 2) % (ulen + 2) || len == 2) {
        return finish(c, INVALID_PDU, 0);
    }
    uint16_t last = 0;
    for (size_t at = 2; at < len; at += ulen + 2) {
        discovered d{get16(rsp + at), 0, 0, 0, {}};
        uuid_from(rsp + at + 2, ulen, &d.type);
        if (d.handle < c->start || d.handle < last) {
            return finish(c, INVALID_PDU, d.handle);
        }
        last = d.handle;
        if (!found(c, d)) {
            return finish(c, OK, 0);
        }
    }
    return continue_after(c, last, req);
}

// Hands each piece to on_data with the offset it starts at. At MTU 23 a 50-byte value arrives as
// 22, 22 and 6 bytes at offsets 0, 22 and 44. The 0xFFFF test keeps the next offset within 16
// bits.
size_t take_read(client* c, const uint8_t* rsp, size_t len, uint8_t* req) {
    size_t n = len - 1;
    bool more = c->on_data ? c->on_data(c->ctx, rsp + 1, n, c->offset) : true;
    // A full response may have more behind it; a short one is the end.
    if (c->proc != procedure::read_long || !more || n < c->mtu - 1u || c->offset + n >= 0xFFFF) {
        return finish(c, OK, c->handle);
    }
    c->offset = uint16_t(c->offset + n);
    return next_request(c, req);
}

size_t take_prepared(client* c, const uint8_t* rsp, size_t len, uint8_t* req) {
    if (rsp[0] == EXEC_WRITE_RSP) {
        return finish(c, OK, c->handle);
    }
    // The offset has not moved since write_part, so the same formula gives the length that was
    // sent.
    size_t part = std::min<size_t>(c->len - c->offset, c->mtu - 5u);
    // The echo must match what was sent, else the peer queued something else.
    if (len != 5 + part || get16(rsp + 1) != c->handle || get16(rsp + 3) != c->offset ||
        memcmp(rsp + 5, c->data + c->offset, part) != 0) {
        req[0] = EXEC_WRITE_REQ;
        req[1] = 0;
        // The procedure is over, yet a length is returned: the caller must still send these two
        // bytes. They bypass request(), so pending stays 0 and the peer's answer to them is
        // ignored.
        finish(c, UNLIKELY, c->handle);
        return 2;  // cancel what the peer queued
    }
    c->offset = uint16_t(c->offset + part);
    if (c->offset < c->len) {
        return write_part(c, req);
    }
    // Flag 1 commits the queued parts, where 0 above discards them.
    req[0] = EXEC_WRITE_REQ;
    req[1] = 1;
    return request(c, req, 2);
}

// The error response ends the procedure; "not found" ends a discovery well.
size_t take_error(client* c, const uint8_t* rsp) {
    error e = error(rsp[4]);
    uint16_t handle = get16(rsp + 2);
    bool discovery = c->proc == procedure::services || c->proc == procedure::characteristics ||
                     c->proc == procedure::descriptors;
    if (discovery && e == ATTRIBUTE_NOT_FOUND) {
        return finish(c, OK, 0);
    }
    // A value of exactly MTU - 1 bytes fills the first response, so a blob read follows; a peer
    // may refuse that one although the value is complete.
    if (c->proc == procedure::read_long && c->offset && e == ATTRIBUTE_NOT_LONG) {
        return finish(c, OK, c->handle);
    }
    // The peer has no MTU exchange; the link keeps its current MTU.
    if (c->proc == procedure::mtu && e == REQUEST_NOT_SUPPORTED) {
        return finish(c, OK, 0);
    }
    // An error response carrying code 0 must not reach on_done as success.
    return finish(c, e == OK ? UNLIKELY : e, handle);
}

// The response opcode each request expects.
uint8_t answer_to(uint8_t op) {
    // ATT numbers a response one above its request, as in 0x0A and 0x0B. A command has no answer.
    return op == WRITE_CMD ? 0 : uint8_t(op + 1);
}

}  // namespace

void client_init(client* c, uint16_t rx_mtu) {
    *c = {};
    c->mtu = DEFAULT_MTU;
    c->rx_mtu = rx_mtu;
}

bool client_busy(const client* c) {
    return c->proc != procedure::none;
}

// A write that does not fit becomes a long one: at MTU 23, 20 bytes go in one request and 21 are
// split. The offset is cleared for writes because an earlier read may have left it set.
size_t client_start(client* c, uint8_t* req) {
    if (c->proc == procedure::write) {
        c->offset = 0;
        if (c->len + 3u > c->mtu) {
            c->proc = procedure::write_long;
        }
    }
    return next_request(c, req);
}

size_t client_response(client* c, const uint8_t* rsp, size_t len, uint8_t* req) {
    // A malformed PDU ends the procedure if its opcode is the awaited one or an error response.
    // Any other is a stray and leaves the request in flight.
    if (!c->pending || check(rsp, len) != OK) {
        return c->pending && len && (rsp[0] == answer_to(c->pending) || rsp[0] == ERROR_RSP)
                   ? finish(c, INVALID_PDU, c->handle)
                   : 0;
    }
    if (rsp[0] == ERROR_RSP) {
        // An error about some other request is ignored, and the wait goes on.
        return rsp[1] == c->pending ? take_error(c, rsp) : 0;
    }
    if (rsp[0] != answer_to(c->pending)) {
        return 0;
    }
    // Cleared before the handlers run; request() sets it again if one of them continues.
    c->pending = 0;
    switch (rsp[0]) {
        case MTU_RSP:
            // Takes the smaller of the two offers but at least 23: an answer of 185 against an
            // rx_mtu of 247 gives 185. rx_mtu must not be below DEFAULT_MTU, since clamp needs
            // ordered bounds.
            c->mtu = std::clamp<uint16_t>(get16(rsp + 1), DEFAULT_MTU, c->rx_mtu);
            return finish(c, OK, 0);
        case READ_GROUP_RSP:
        case FIND_TYPE_RSP: return take_services(c, rsp, len, req);
        case READ_TYPE_RSP: return take_characteristics(c, rsp, len, req);
        case FIND_INFO_RSP: return take_descriptors(c, rsp, len, req);
        case READ_RSP:
        case READ_BLOB_RSP: return take_read(c, rsp, len, req);
        case WRITE_RSP: return finish(c, OK, c->handle);
        case PREP_WRITE_RSP:
        case EXEC_WRITE_RSP: return take_prepared(c, rsp, len, req);
        default: return 0;
    }
}

// An idle client gets no on_done, so a procedure that has already ended is not reported twice.
void client_abort(client* c, error status) {
    if (client_busy(c)) {
        finish(c, status, c->handle);
    }
}

}  // namespace tn_att
