/*
 * The scripted peers' GATT side over the control socket (sim/rtos/bluetooth/gatt_peer.h):
 *
 *   ble_gatt {peer: NAME, op: OP, ...}
 *
 *   mtu                                      exchange MTUs (the peer's MTU wish) -> {mtu}
 *   services {uuid?}                         primary services -> {services: [{handle, end, uuid}]}
 *   characteristics {start, end, uuid?}      -> {characteristics: [{handle, value_handle, props, uuid}]}
 *   descriptors {start, end}                 -> {descriptors: [{handle, uuid}]}
 *   read {handle, long?}                     -> {data}   (long: continued with blob reads)
 *   write {handle, data | text}              write request (a prepared write when long)
 *   write_command {handle, data | text}      -> {result}  (-12 or -11: the pool is full, try again)
 *   subscribe {handle, indicate?, off?}      writes the CCC at `handle`
 *   notifications {count?, wait_ms?}         waits for `count`, then takes what came, in order
 *                                            -> {values: [{op: "notify" | "indicate", handle, data}]}
 *   raw {data}                               any PDU, as a misbehaving peer sends it -> {result}
 *   serve {services: [{uuid, secondary?, characteristics: [{uuid, props, perm?, value?,
 *          max_length?, descriptors?: [{uuid, perm?, value?}]}]}]}
 *                                            the database the peer serves from its next link on
 *                                            -> {handles: [[service, [value handles]]]}
 *   writes {handle}                          what the peer's server took -> {writes: [data]}
 *
 * Procedures reply {status, error_handle}: the ATT status the procedure ended
 * with (0 success). Data travels as base64; UUIDs as "180d" or the 128-bit
 * text form. Permissions are names ("read", "write", "read_encrypt",
 * "write_encrypt", "read_authen", "write_authen") or their sum as a number.
 */
#include <string>

#include "sim/host/control.h"
#include "sim/host/request_fields.h"
#include "sim/rtos/bluetooth/gatt_peer.h"
#include "zephyr/rtos_errno.h"

namespace {

using tn_att::procedure;

struct perm_name {
    const char* name;
    uint16_t bit;
};

constexpr perm_name perm_names[] = {
    {"read", tn_att::PERM_READ},
    {"write", tn_att::PERM_WRITE},
    {"read_encrypt", tn_att::PERM_READ_ENCRYPT},
    {"write_encrypt", tn_att::PERM_WRITE_ENCRYPT},
    {"read_authen", tn_att::PERM_READ_AUTHEN},
    {"write_authen", tn_att::PERM_WRITE_AUTHEN},
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = char(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// "180d" or "6e400001-b5a3-f393-e0a9-e50e24dcca9e" (the text reads from the
// most significant byte; the air carries the least significant first).
tn_att::uuid uuid_of(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c != '-') {
            digits += c;
        }
    }
    if (digits.size() != 4 && digits.size() != 32) {
        throw control_error("bad uuid " + text);
    }
    tn_att::uuid u{uint8_t(digits.size() / 2), {}};
    for (size_t i = 0; i < u.len; i++) {
        int hi = hex_digit(digits[2 * i]);
        int lo = hex_digit(digits[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            throw control_error("bad uuid " + text);
        }
        u.bytes[u.len - 1 - i] = uint8_t(hi << 4 | lo);
    }
    return u;
}

std::string text_of(const tn_att::uuid& u) {
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < u.len; i++) {
        uint8_t b = u.bytes[u.len - 1 - i];
        if (u.len == 16 && (i == 4 || i == 6 || i == 8 || i == 10)) {
            s += '-';
        }
        s += hex[b >> 4];
        s += hex[b & 15];
    }
    return s;
}

uint16_t perm_of(const control_json& item, uint16_t fallback) {
    if (!item.contains("perm")) {
        return fallback;
    }
    const control_json& p = item.at("perm");
    if (p.is_number_unsigned()) {
        return p.get<uint16_t>();
    }
    if (!p.is_array()) {
        throw control_error("bad perm");
    }
    uint16_t bits = 0;
    for (const control_json& name : p) {
        auto it = std::find_if(std::begin(perm_names), std::end(perm_names),
                               [&](const perm_name& n) { return name.is_string() && name.get<std::string>() == n.name; });
        if (it == std::end(perm_names)) {
            throw control_error("bad perm " + name.dump());
        }
        bits = uint16_t(bits | it->bit);
    }
    return bits;
}

uint16_t handle_field(const control_json& req, const char* name) {
    int h = control_field<int>(req, name);
    if (h < 1 || h > 0xFFFF) {
        throw control_error(std::string("bad ") + name);
    }
    return uint16_t(h);
}

control_json procedure_reply(const tn_gatt_peer::outcome& o) {
    if (o.err == -ZEPHYR_ENOTCONN) {
        throw control_error("not connected");
    }
    if (o.err == -ZEPHYR_EBUSY) {
        throw control_error("a procedure is running");
    }
    if (o.err) {
        throw control_error("no answer");
    }
    return {{"ok", true}, {"status", o.status}, {"error_handle", o.error_handle}, {"mtu", o.mtu}};
}

tn_gatt_peer::request request_of(const control_json& req, procedure proc) {
    tn_gatt_peer::request r;
    r.proc = proc;
    r.start = uint16_t(control_field_or<int>(req, "start", 1));
    r.end = uint16_t(control_field_or<int>(req, "end", 0xFFFF));
    if (req.contains("uuid")) {
        r.filtered = true;
        r.filter = uuid_of(control_field<std::string>(req, "uuid"));
    }
    return r;
}

control_json discovery(const std::string& peer, const control_json& req, procedure proc, const char* key) {
    tn_gatt_peer::outcome o = tn_gatt_peer::run(peer, request_of(req, proc));
    control_json reply = procedure_reply(o);
    control_json items = control_json::array();
    for (const tn_att::discovered& d : o.found) {
        control_json item = {{"handle", d.handle}, {"uuid", text_of(d.type)}};
        if (proc == procedure::services) {
            item["end"] = d.end_handle;
        } else if (proc == procedure::characteristics) {
            item["value_handle"] = d.value_handle;
            item["props"] = d.props;
        }
        items.push_back(item);
    }
    reply[key] = items;
    return reply;
}

control_json read(const std::string& peer, const control_json& req) {
    tn_gatt_peer::request r = request_of(req, control_field_or(req, "long", false) ? procedure::read_long : procedure::read);
    r.handle = handle_field(req, "handle");
    tn_gatt_peer::outcome o = tn_gatt_peer::run(peer, r);
    control_json reply = procedure_reply(o);
    reply["data"] = control_base64(o.value);
    return reply;
}

control_json write(const std::string& peer, const control_json& req, uint16_t handle, std::vector<uint8_t> data) {
    tn_gatt_peer::request r = request_of(req, procedure::write);
    r.handle = handle;
    r.data = std::move(data);
    if (r.data.size() > 512) {
        throw control_error("value longer than 512 bytes");
    }
    return procedure_reply(tn_gatt_peer::run(peer, r));
}

control_json values(const std::string& peer, const control_json& req) {
    size_t count = control_field_or<size_t>(req, "count", 0);
    int wait_ms = control_field_or<int>(req, "wait_ms", tn_gatt_peer::WAIT_MS);
    control_json list = control_json::array();
    for (const tn_gatt_peer::value_event& v : tn_gatt_peer::take_values(peer, count, wait_ms)) {
        list.push_back({{"op", v.op == tn_att::NOTIFY ? "notify" : "indicate"},
                        {"handle", v.handle},
                        {"data", control_base64(v.value)}});
    }
    return {{"ok", true}, {"values", list}};
}

std::vector<uint8_t> value_of(const control_json& item) {
    return item.contains("value") ? control_from_base64(control_field<std::string>(item, "value"))
                                  : std::vector<uint8_t>{};
}

control_json serve(const std::string& peer, const control_json& req) {
    auto t = std::make_shared<tn_att::table>();
    tn_att::table_init(t.get());
    control_json handles = control_json::array();
    for (const control_json& s : req.value("services", control_json::array())) {
        uint16_t service = tn_att::table_add_service(t.get(), uuid_of(control_field<std::string>(s, "uuid")),
                                                     !control_field_or(s, "secondary", false));
        control_json value_handles = control_json::array();
        for (const control_json& c : s.value("characteristics", control_json::array())) {
            uint16_t max_len = uint16_t(std::min(control_field_or<int>(c, "max_length", 512), 512));
            uint16_t h = tn_att::table_add_characteristic(
                t.get(), uuid_of(control_field<std::string>(c, "uuid")), uint8_t(control_field<int>(c, "props")),
                perm_of(c, tn_att::PERM_READ | tn_att::PERM_WRITE), value_of(c), max_len);
            for (const control_json& d : c.value("descriptors", control_json::array())) {
                tn_att::table_add(t.get(), uuid_of(control_field<std::string>(d, "uuid")),
                                  perm_of(d, tn_att::PERM_READ | tn_att::PERM_WRITE), value_of(d), 512);
            }
            value_handles.push_back(h);
        }
        handles.push_back({service, value_handles});
    }
    tn_gatt_peer::set_table(peer, t);
    return {{"ok", true}, {"handles", handles}};
}

control_json writes(const std::string& peer, const control_json& req) {
    control_json list = control_json::array();
    for (const std::vector<uint8_t>& w : tn_gatt_peer::writes_to(peer, handle_field(req, "handle"))) {
        list.push_back(control_base64(w));
    }
    return {{"ok", true}, {"writes", list}};
}

control_json result_reply(int r) {
    return {{"ok", true}, {"result", r}};
}

control_json ble_gatt(const control_json& req) {
    std::string peer = control_field<std::string>(req, "peer");
    std::string op = control_field<std::string>(req, "op");
    if (op == "mtu") {
        return procedure_reply(tn_gatt_peer::run(peer, request_of(req, procedure::mtu)));
    }
    if (op == "services") {
        return discovery(peer, req, procedure::services, "services");
    }
    if (op == "characteristics") {
        return discovery(peer, req, procedure::characteristics, "characteristics");
    }
    if (op == "descriptors") {
        return discovery(peer, req, procedure::descriptors, "descriptors");
    }
    if (op == "read") {
        return read(peer, req);
    }
    if (op == "write") {
        return write(peer, req, handle_field(req, "handle"), control_data(req));
    }
    if (op == "write_command") {
        return result_reply(tn_gatt_peer::write_command(peer, handle_field(req, "handle"), control_data(req)));
    }
    if (op == "subscribe") {
        uint8_t v = control_field_or(req, "off", false) ? 0 : control_field_or(req, "indicate", false) ? 2 : 1;
        return write(peer, req, handle_field(req, "handle"), {v, 0});
    }
    if (op == "notifications") {
        return values(peer, req);
    }
    if (op == "raw") {
        std::vector<uint8_t> pdu = control_data(req);
        if (pdu.empty() || pdu.size() > tn_att::MAX_MTU) {
            throw control_error("a PDU is 1 to 515 bytes");
        }
        return result_reply(tn_gatt_peer::send_raw(peer, pdu));
    }
    if (op == "serve") {
        return serve(peer, req);
    }
    if (op == "writes") {
        return writes(peer, req);
    }
    throw control_error("unknown op " + op);
}

const control_registration registrations[] = {
    {"ble_gatt", ble_gatt},
};

}  // namespace
