// The ATT server procedures. Every request is checked against the PDU table
// first; a handle range starting at 0 or running backwards is refused before
// any lookup. A response never exceeds the link's MTU: lists stop at the last
// entry that fits, single values are cut at MTU - 1.
#include "sim/rtos/bluetooth/att_server.h"

#include <algorithm>
#include <cstring>

namespace tn_att {

namespace {

constexpr uint16_t PRIMARY_SERVICE = 0x2800;
constexpr uint16_t SECONDARY_SERVICE = 0x2801;
// The longest value a list entry may carry: its length field is one byte.
constexpr size_t MAX_ENTRY = 255;

// A handle range from a request, both ends included.
struct range {
    uint16_t start;
    uint16_t end;
};

bool is_service(const attr_info& a) {
    return uuid_is16(a.type, PRIMARY_SERVICE) || uuid_is16(a.type, SECONDARY_SERVICE);
}

// The lookup may land on a later attribute when the handle falls in a gap, so the handle found is
// compared with the one asked for. Handle 0 is reserved and is refused first.
bool find_attr(const server* s, uint16_t handle, attr_info* out) {
    return handle != 0 && s->db->next(s->db->ctx, handle, out) && out->handle == handle;
}

// The last handle of the group `decl` opens: the one before the next service
// declaration, or the database's last handle.
uint16_t group_end(const server* s, const attr_info& decl) {
    // An attribute that opens no group is a group of its own.
    if (!is_service(decl)) {
        return decl.handle;
    }
    uint16_t last = decl.handle;
    attr_info a;
    // The 0xFFFF test stops the walk before last + 1 would wrap to 0 and start over.
    while (last != 0xFFFF && s->db->next(s->db->ctx, uint16_t(last + 1), &a) && !is_service(a)) {
        last = a.handle;
    }
    return last;
}

// Takes the opcode from the request itself, so the client can tell which request failed.
size_t fail(uint8_t* rsp, const uint8_t* pdu, uint16_t handle, error err) {
    return encode_error(rsp, pdu[0], handle, err);
}

// Fills `r` even when it returns false, because callers name r.start in the error response.
bool read_range(const uint8_t* pdu, range* r) {
    r->start = get16(pdu + 1);
    r->end = get16(pdu + 3);
    return r->start != 0 && r->start <= r->end;
}

// Reads a value, permissions checked: the count, or minus an ATT error.
int read_value(server* s, const attr_info& a, uint16_t offset, uint8_t* buf, size_t cap) {
    if (error e = access_error(a.perm, s->sec, false)) {
        return -e;
    }
    int n = s->db->read(s->db->ctx, s->link, a.handle, offset, buf, uint16_t(cap));
    // Callers copy or send this many bytes, so a count above the buffer is cut to it. A negative
    // error passes through unchanged.
    return std::min(n, int(cap));
}

// Answers with this side's own limit, not the agreed value; each side works out the smaller one.
// An offer of 247 against 515 gives 247, and an offer of 10 is raised to 23.
size_t exchange_mtu(server* s, const uint8_t* pdu, uint8_t* rsp) {
    uint16_t client_rx = get16(pdu + 1);
    s->mtu = std::clamp<uint16_t>(client_rx, DEFAULT_MTU, s->rx_mtu);
    rsp[0] = MTU_RSP;
    put16(rsp + 1, s->rx_mtu);
    return 3;
}

// Lists handles with their types. One response has one UUID size, so the walk stops where the size
// changes and the client asks again from there. At MTU 23 it holds five 16-bit entries or one
// 128-bit entry.
size_t find_information(server* s, const uint8_t* pdu, uint8_t* rsp) {
    range r;
    if (!read_range(pdu, &r)) {
        return fail(rsp, pdu, r.start, INVALID_HANDLE);
    }
    size_t n = 2;
    uint8_t format = 0;
    attr_info a;
    // The counter is 32 bits wide so that stepping past handle 0xFFFF gives 0x10000 and ends the
    // loop instead of wrapping to 0.
    for (uint32_t h = r.start; h <= r.end && s->db->next(s->db->ctx, uint16_t(h), &a) && a.handle <= r.end;
         h = a.handle + 1u) {
        uint8_t f = a.type.len == 2 ? 1 : 2;
        if ((format && f != format) || n + 2 + a.type.len > s->mtu) {
            break;
        }
        format = f;
        put16(rsp + n, a.handle);
        memcpy(rsp + n + 2, a.type.bytes, a.type.len);
        n += 2 + a.type.len;
    }
    // Format is still 0 only if no attribute was listed; an empty list is reported as an error,
    // which a client takes as the end of discovery.
    if (!format) {
        return fail(rsp, pdu, r.start, ATTRIBUTE_NOT_FOUND);
    }
    rsp[0] = FIND_INFO_RSP;
    rsp[1] = format;
    return n;
}

size_t find_by_type_value(server* s, const uint8_t* pdu, size_t len, uint8_t* rsp) {
    range r;
    if (!read_range(pdu, &r)) {
        return fail(rsp, pdu, r.start, INVALID_HANDLE);
    }
    uuid type = uuid16(get16(pdu + 5));
    const uint8_t* want = pdu + 7;
    size_t want_len = len - 7;
    size_t n = 1;
    attr_info a;
    uint8_t value[MAX_MTU];
    for (uint32_t h = r.start; h <= r.end && n + 4 <= s->mtu && s->db->next(s->db->ctx, uint16_t(h), &a) &&
                               a.handle <= r.end;
         h = a.handle + 1u) {
        if (!uuid_equal(a.type, type)) {
            continue;
        }
        int got = read_value(s, a, 0, value, sizeof value);
        // An attribute that cannot be read is passed over, not reported. The whole value must
        // match, so a longer one that merely begins with the wanted bytes does not count.
        if (got < 0 || size_t(got) != want_len || memcmp(value, want, want_len) != 0) {
            continue;
        }
        uint16_t end = group_end(s, a);
        put16(rsp + n, a.handle);
        put16(rsp + n + 2, end);
        n += 4;
        // Moves the walk to the group's end, so the loop step continues behind it.
        a.handle = end;
    }
    if (n == 1) {
        return fail(rsp, pdu, r.start, ATTRIBUTE_NOT_FOUND);
    }
    rsp[0] = FIND_TYPE_RSP;
    return n;
}

// Read By Type and Read By Group Type share their walk: entries of the same
// value length, each a handle (and for groups the group's end) and the value.
size_t read_list(server* s, const uint8_t* pdu, size_t len, uint8_t* rsp, bool groups) {
    range r;
    uuid type;
    // The length is 7 or 21 for a valid request; the shape table sets only the minimum of 7, so
    // the sizes between are refused here.
    if (!uuid_from(pdu + 5, len - 5, &type)) {
        return fail(rsp, pdu, 0, INVALID_PDU);
    }
    if (!read_range(pdu, &r)) {
        return fail(rsp, pdu, r.start, INVALID_HANDLE);
    }
    if (groups && !uuid_is16(type, PRIMARY_SERVICE) && !uuid_is16(type, SECONDARY_SERVICE)) {
        return fail(rsp, pdu, r.start, UNSUPPORTED_GROUP_TYPE);
    }
    // Bytes before the value in an entry: the handle, and for groups the end handle too.
    size_t head = groups ? 4 : 2;
    // Cuts the value so that one entry fits the response and its size fits one byte. At MTU 23 a
    // group entry has room for 17 value bytes, enough for a 128-bit service UUID.
    size_t entry_value = std::min<size_t>(s->mtu - 2 - head, MAX_ENTRY - head);
    size_t n = 2;
    size_t entry = 0;
    attr_info a;
    uint8_t value[MAX_MTU];
    for (uint32_t h = r.start; h <= r.end && s->db->next(s->db->ctx, uint16_t(h), &a) && a.handle <= r.end;
         h = a.handle + 1u) {
        if (!uuid_equal(a.type, type)) {
            continue;
        }
        int got = read_value(s, a, 0, value, entry_value);
        if (got < 0) {
            // An unreadable attribute fails the request only when it is the first match. Later it
            // ends the list, and the client meets the error when it asks again from that handle.
            if (entry) {
                break;
            }
            return fail(rsp, pdu, a.handle, error(-got));
        }
        // Entries share one size. With a first value of 5 bytes and a next of 3, the list stops,
        // and the second goes into a later response.
        if ((entry && head + size_t(got) != entry) || n + head + size_t(got) > s->mtu) {
            break;
        }
        entry = head + size_t(got);
        uint16_t end = groups ? group_end(s, a) : a.handle;
        put16(rsp + n, a.handle);
        if (groups) {
            put16(rsp + n + 2, end);
        }
        memcpy(rsp + n + head, value, size_t(got));
        n += entry;
        // For groups this skips the members; otherwise `end` is the handle itself and nothing
        // changes.
        a.handle = end;
    }
    if (!entry) {
        return fail(rsp, pdu, r.start, ATTRIBUTE_NOT_FOUND);
    }
    rsp[0] = groups ? READ_GROUP_RSP : READ_TYPE_RSP;
    rsp[1] = uint8_t(entry);
    return n;
}

size_t read(server* s, const uint8_t* pdu, uint8_t* rsp, uint16_t offset) {
    uint16_t handle = get16(pdu + 1);
    attr_info a;
    if (!find_attr(s, handle, &a)) {
        return fail(rsp, pdu, handle, INVALID_HANDLE);
    }
    // The value is read straight into the response behind the opcode byte, up to 22 bytes at MTU
    // 23. On failure encode_error overwrites the front of the buffer.
    int got = read_value(s, a, offset, rsp + 1, s->mtu - 1u);
    if (got < 0) {
        return fail(rsp, pdu, handle, error(-got));
    }
    rsp[0] = pdu[0] == READ_REQ ? READ_RSP : READ_BLOB_RSP;
    return 1 + size_t(got);
}

// Finds the attribute a write names and checks that it may be written:
// OK, or the error to answer.
error writable(const server* s, uint16_t handle, attr_info* a) {
    if (!find_attr(s, handle, a)) {
        return INVALID_HANDLE;
    }
    return access_error(a->perm, s->sec, true);
}

// Serves both the request and the command. The permission check and the write run the same way for
// both, but a command returns 0 whatever happened, since ATT gives it no answer.
size_t write(server* s, const uint8_t* pdu, size_t len, uint8_t* rsp) {
    uint16_t handle = get16(pdu + 1);
    bool cmd = pdu[0] == WRITE_CMD;
    attr_info a;
    error e = writable(s, handle, &a);
    // The error is negated so that refusals from writable and from the database share one test
    // below.
    int got = e ? -e : s->db->write(s->db->ctx, s->link, handle, 0, pdu + 3, uint16_t(len - 3), cmd ? WRITE_FLAG_CMD : 0);
    if (cmd) {
        return 0;
    }
    if (got < 0) {
        return fail(rsp, pdu, handle, error(-got));
    }
    rsp[0] = WRITE_RSP;
    return 1;
}

// Resetting the counters is enough: the old bytes in prep_data are overwritten by the next parts.
void clear_queue(server* s) {
    s->prep_count = 0;
    s->prep_bytes = 0;
}

// Queues one part without touching the attribute. Permissions are checked now, so a forbidden
// write fails before anything is stored; the offset and value are left for the database to judge
// at execute.
size_t prepare_write(server* s, const uint8_t* pdu, size_t len, uint8_t* rsp) {
    uint16_t handle = get16(pdu + 1);
    attr_info a;
    if (error e = writable(s, handle, &a)) {
        return fail(rsp, pdu, handle, e);
    }
    size_t part = len - 5;
    // Two limits apply, the number of parts and their total bytes. A refused part leaves those
    // already queued in place.
    if (s->prep_count == PREP_QUEUE_LEN || s->prep_bytes + part > PREP_QUEUE_BYTES) {
        return fail(rsp, pdu, handle, PREPARE_QUEUE_FULL);
    }
    prepared& p = s->preps[s->prep_count++];
    // `at` is the fill level before this part, so parts lie back to back in prep_data in order of
    // arrival. execute_write relies on that when it joins them.
    p = {handle, get16(pdu + 3), uint16_t(part), s->prep_bytes};
    memcpy(s->prep_data + p.at, pdu + 5, part);
    s->prep_bytes = uint16_t(s->prep_bytes + part);
    // The response repeats the request, apart from the opcode, so the client can compare the
    // bytes.
    memcpy(rsp, pdu, len);
    rsp[0] = PREP_WRITE_RSP;
    return len;
}

size_t execute_write(server* s, const uint8_t* pdu, uint8_t* rsp) {
    uint8_t flags = pdu[1];
    if (flags > 1) {
        return fail(rsp, pdu, 0, INVALID_PDU);
    }
    // Parts that continue one another make one write, so the attribute sees
    // (and may refuse) the whole value at once.
    for (size_t i = 0; flags && i < s->prep_count;) {
        prepared run = s->preps[i++];
        // Parts of 18 bytes at offset 0 and 18 at offset 18 for one handle join into a write of
        // 36. A gap, an overlap or another handle starts a new run.
        while (i < s->prep_count && s->preps[i].handle == run.handle && s->preps[i].offset == run.offset + run.len) {
            run.len = uint16_t(run.len + s->preps[i++].len);
        }
        int got = s->db->write(s->db->ctx, s->link, run.handle, run.offset, s->prep_data + run.at, run.len,
                               WRITE_FLAG_EXECUTE);
        // Runs written before the refused one stay written; the remaining ones are discarded with
        // the queue.
        if (got < 0) {
            clear_queue(s);
            return fail(rsp, pdu, run.handle, error(-got));
        }
    }
    clear_queue(s);
    rsp[0] = EXEC_WRITE_RSP;
    return 1;
}

}  // namespace

// Decides in two steps: whether the attribute may be read or written at all, then whether the
// link's security level is high enough. With several permission bits set, the strictest one
// counts.
error access_error(uint16_t perm, const security& sec, bool write) {
    uint16_t any = write ? PERM_WRITE | PERM_WRITE_ENCRYPT | PERM_WRITE_AUTHEN | PERM_WRITE_LESC
                         : PERM_READ | PERM_READ_ENCRYPT | PERM_READ_AUTHEN | PERM_READ_LESC;
    if (!(perm & any)) {
        return write ? WRITE_NOT_PERMITTED : READ_NOT_PERMITTED;
    }
    uint16_t encrypt = write ? PERM_WRITE_ENCRYPT : PERM_READ_ENCRYPT;
    uint16_t authen = write ? PERM_WRITE_AUTHEN : PERM_READ_AUTHEN;
    uint16_t lesc = write ? PERM_WRITE_LESC : PERM_READ_LESC;
    // Levels: 4 for LESC, 3 for authenticated, 2 for encrypted, 1 for open. An attribute with both
    // the plain and the encrypt bit therefore needs level 2.
    uint8_t need = (perm & lesc) ? 4 : (perm & authen) ? 3 : (perm & encrypt) ? 2 : 1;
    if (sec.level >= need) {
        return OK;
    }
    // With keys but no encryption yet, encrypting the link is enough.
    return sec.keys && sec.level < 2 ? INSUFFICIENT_ENCRYPTION : INSUFFICIENT_AUTHENTICATION;
}

// Starts a link at MTU 23, security level 1, no keys and an empty prepare queue. The database is
// held by pointer, so it must outlive the server.
void server_init(server* s, const database* db, void* link) {
    *s = {};
    s->db = db;
    s->link = link;
    s->mtu = DEFAULT_MTU;
    s->rx_mtu = MAX_MTU;
    s->sec = {1, false};
}

// Returns the response length, 0 when nothing is to be sent. `rsp` must hold the link's MTU and
// must not overlap `pdu`, since prepare_write copies between them with memcpy.
size_t serve(server* s, const uint8_t* pdu, size_t len, uint8_t* rsp) {
    if (len == 0) {
        return 0;
    }
    error e = check(pdu, len);
    // Nothing longer than the MTU may be sent: such a request is malformed.
    if (!e && len > s->mtu) {
        e = INVALID_PDU;
    }
    if (e) {
        // A bad request gets an error, and so does an unknown opcode without the command bit. A
        // malformed Write Command or a stray response is dropped in silence, since its sender
        // awaits no answer.
        bool answered = kind_of(pdu[0]) == kind::request || (e == REQUEST_NOT_SUPPORTED && !(pdu[0] & COMMAND_FLAG));
        return answered ? fail(rsp, pdu, 0, e) : 0;
    }
    switch (pdu[0]) {
        case MTU_REQ: return exchange_mtu(s, pdu, rsp);
        case FIND_INFO_REQ: return find_information(s, pdu, rsp);
        case FIND_TYPE_REQ: return find_by_type_value(s, pdu, len, rsp);
        case READ_TYPE_REQ: return read_list(s, pdu, len, rsp, false);
        case READ_GROUP_REQ: return read_list(s, pdu, len, rsp, true);
        case READ_REQ: return read(s, pdu, rsp, 0);
        case READ_BLOB_REQ: return read(s, pdu, rsp, get16(pdu + 3));
        case WRITE_REQ:
        case WRITE_CMD: return write(s, pdu, len, rsp);
        case PREP_WRITE_REQ: return prepare_write(s, pdu, len, rsp);
        case EXEC_WRITE_REQ: return execute_write(s, pdu, rsp);
        default: return 0;  // responses, notifications and confirmations belong to the client side
    }
}

}  // namespace tn_att
