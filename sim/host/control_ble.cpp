/*
 * Control-socket commands for the air and its scripted peers
 * (sim/board/air/peer.h). Addresses are "C0:55:44:33:22:11" (most
 * significant byte first) with "address_type" "random" (the default) or
 * "public"; byte strings (advertising data, keys, event data) are hex.
 *
 *   ble_peer_add {name, role: central|peripheral, address, address_type?,
 *                 io_cap?, mtu?, interval? (1.25 ms units), rssi?,
 *                 pairing?: accept|legacy|reject|ignore, reason?,
 *                 bonds?: [{address, address_type?, key}]}
 *   ble_peer_remove {name}
 *   ble_peer_set {name, pairing?, reason?, refuse_connection?,
 *                 drop_after_pdus?, delay_completions_ms?,
 *                 host_runs_ahead?}
 *   ble_peer_advertise {name, on, data?, scan_response?, connectable?, interval?}
 *   ble_peer_scan {name, on, active?}
 *   ble_peer_connect {name}          (a central: at the board's next connectable event)
 *   ble_peer_disconnect {name, reason?}
 *   ble_peer_drop {name}             (the link is lost; the board notices at its time-out)
 *   ble_peer_pair {name}             ble_peer_encrypt {name}
 *   ble_peer_events {name, clear?} -> {events: [{t_ms, what, code, adv_type, rssi, data}],
 *                                      link: {handle, mtu, security, bonded, interval,
 *                                             events, values, first_value_event,
 *                                             last_value_event} or null}
 *   ble_peer_bonds {name} -> {bonds: [{address, address_type, key}]}
 *   ble_air {hold_pool?} -> {links, board_pool_used, settings, btsnoop,
 *                            breaches ("" while the host keeps its contract),
 *                            pdus_per_event, most_pdus_in_an_event}
 */
#include <cstdio>
#include <cstring>

#include "sim/board/air/btsnoop.h"
#include "sim/board/air/peer.h"
#include "sim/host/control.h"
#include "sim/host/request_fields.h"
#include "sim/rtos/bluetooth/sim_bt.h"
#include "zephyr/bluetooth/hci.h"

namespace {

// Two lowercase digits per byte, zero-padded, so 0x0a 0xff gives "0aff"; b holds the two digits
// and the terminating NUL. Zero bytes give an empty string.
std::string hex(const uint8_t* p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; i++) {
        snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

// Turns digit pairs into bytes in the order they are written; an empty string gives no bytes. The
// field name serves only for the error text, which becomes the client's reply.
std::vector<uint8_t> unhex(const std::string& s, const char* field) {
    std::vector<uint8_t> out;
    if (s.size() % 2) {
        throw control_error(std::string("bad ") + field);
    }
    for (size_t i = 0; i < s.size(); i += 2) {
        unsigned v;
        // sscanf alone would let a blank or a sign through, reading "+5" as 5, so both characters
        // are also checked to be hex digits.
        if (sscanf(s.c_str() + i, "%2x", &v) != 1 || !isxdigit(s[i]) || !isxdigit(s[i + 1])) {
            throw control_error(std::string("bad ") + field);
        }
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

std::vector<uint8_t> hex_field(const control_json& req, const char* name) {
    return unhex(control_field_or<std::string>(req, name, ""), name);
}

// Reads "address" and "address_type" from whatever object it is given: the request itself in
// cmd_add, one entry of "bonds" in bond_of.
bt_addr_le_t address_of(const control_json& req) {
    std::string text = control_field<std::string>(req, "address");
    bt_addr_le_t a{};
    unsigned v[6];
    // The text starts with the most significant byte while val[0] is the least significant, so the
    // numbers are scanned from v[5] down: "C0:55:44:33:22:11" gives val[0] = 0x11 and val[5] =
    // 0xC0. sscanf ignores what follows the sixth number, so the length, six pairs and five
    // colons, is what refuses longer text.
    if (text.size() != 17 || sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &v[5], &v[4], &v[3], &v[2], &v[1], &v[0]) != 6) {
        throw control_error("bad address");
    }
    for (int i = 0; i < 6; i++) {
        a.a.val[i] = static_cast<uint8_t>(v[i]);
    }
    std::string type = control_field_or<std::string>(req, "address_type", "random");
    if (type != "random" && type != "public") {
        throw control_error("bad address_type");
    }
    a.type = type == "random" ? BT_ADDR_LE_RANDOM : BT_ADDR_LE_PUBLIC;
    return a;
}

// The reverse of address_of: val[5] is printed first, and the buffer holds 17 characters and the
// NUL. A type other than random is reported as "public". cmd_bonds adds the key to the object
// returned here.
control_json address_json(const bt_addr_le_t& a) {
    char text[18];
    const uint8_t* v = a.a.val;
    snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", v[5], v[4], v[3], v[2], v[1], v[0]);
    return {{"address", text}, {"address_type", a.type == BT_ADDR_LE_RANDOM ? "random" : "public"}};
}

// An unknown mode throws while the caller is still preparing its arguments, so neither cmd_add nor
// cmd_set reaches the peer with it.
tn_peer_pairing pairing_of(const std::string& mode) {
    static const std::pair<const char*, tn_peer_pairing> modes[] = {{"accept", tn_peer_pairing::accept},
                                                                    {"legacy", tn_peer_pairing::legacy},
                                                                    {"reject", tn_peer_pairing::reject},
                                                                    {"ignore", tn_peer_pairing::ignore}};
    for (const auto& [name, m] : modes) {
        if (mode == name) {
            return m;
        }
    }
    throw control_error("bad pairing");
}

// Turns the result of a peer call into a reply. Zero returns, everything else throws, so cmd_add
// and cmd_set can also call it in mid-course as a check and ignore the returned object: the steps
// after it run only on success.
control_json answer(int err) {
    if (err == 0) {
        return {{"ok", true}};
    }
    static const std::pair<int, const char*> texts[] = {
        {-ZEPHYR_ENOENT, "no such peer"},        {-ZEPHYR_EEXIST, "a peer of that name exists"},
        {-ZEPHYR_ENOTCONN, "the peer has no link"}, {-ZEPHYR_EISCONN, "the peer has a link"},
        {-ZEPHYR_EINVAL, "not for this peer"}};
    for (const auto& [code, text] : texts) {
        if (code == err) {
            throw control_error(text);
        }
    }
    // A code without a text of its own still reaches the client, as its number.
    throw control_error("error " + std::to_string(err));
}

std::string name_of(const control_json& req) {
    return control_field<std::string>(req, "name");
}

// A key is 16 bytes, so 32 hex digits; the size is checked before memcpy, which always takes 16.
// Unlike the address, the key is stored in the order it is written.
tn_peer_bond bond_of(const control_json& b) {
    tn_peer_bond bond{address_of(b), {}};
    std::vector<uint8_t> key = unhex(control_field<std::string>(b, "key"), "key");
    if (key.size() != 16) {
        throw control_error("bad key");
    }
    memcpy(bond.key, key.data(), 16);
    return bond;
}

control_json cmd_add(const control_json& req) {
    tn_peer_config c;
    c.name = name_of(req);
    std::string role = control_field<std::string>(req, "role");
    if (role != "central" && role != "peripheral") {
        throw control_error("bad role");
    }
    c.central = role == "central";
    c.addr = address_of(req);
    // Each of these fields passes the config's own initial value as the fallback, so the defaults
    // for a peer live in tn_peer_config and not here. Only "pairing" names its default in this
    // function.
    c.io_cap = control_field_or<uint8_t>(req, "io_cap", c.io_cap);
    c.mtu = control_field_or<uint16_t>(req, "mtu", c.mtu);
    c.conn_interval = control_field_or<uint16_t>(req, "interval", c.conn_interval);
    c.rssi = control_field_or<int8_t>(req, "rssi", c.rssi);
    c.pairing = pairing_of(control_field_or<std::string>(req, "pairing", "accept"));
    c.reject_reason = control_field_or<uint8_t>(req, "reason", c.reject_reason);
    // All bonds are parsed before the peer is added: a malformed address or key throws here, and
    // no half-configured peer is left behind.
    std::vector<tn_peer_bond> bonds;
    for (const control_json& b : control_field_or<control_json>(req, "bonds", control_json::array())) {
        bonds.push_back(bond_of(b));
    }
    // Throws if the peer can't be added, for instance when the name is taken, so the bonds below
    // never go to an existing peer of that name.
    answer(tn_peer_add(c));
    for (const tn_peer_bond& b : bonds) {
        tn_peer_add_bond(c.name, b);
    }
    return {{"ok", true}};
}

control_json cmd_remove(const control_json& req) {
    return answer(tn_peer_remove(name_of(req)));
}

// "pairing" and the faults are handled differently. The pairing mode is touched only when the
// request has it, and "reason" is read only along with it. The fault settings are sent on every
// call.
control_json cmd_set(const control_json& req) {
    std::string name = name_of(req);
    if (req.contains("pairing")) {
        answer(tn_peer_set_pairing(name, pairing_of(control_field<std::string>(req, "pairing")),
                                   control_field_or<uint8_t>(req, "reason", 0x08)));
    }
    // Starts from a fresh set, not from the peer's current one: a fault the request leaves out is
    // sent as false or 0. To keep one fault while changing another, a client has to repeat it.
    tn_peer_faults f;
    f.refuse_connection = control_field_or<bool>(req, "refuse_connection", false);
    f.drop_after_pdus = control_field_or<int>(req, "drop_after_pdus", 0);
    // Milliseconds to nanoseconds in 64 bits: 20 becomes 20,000,000, and 3000 becomes
    // 3,000,000,000, which an int could not hold.
    f.delay_completions_ns = control_field_or<int64_t>(req, "delay_completions_ms", 0) * 1'000'000;
    f.host_runs_ahead = control_field_or<bool>(req, "host_runs_ahead", false);
    return answer(tn_peer_set_faults(name, f));
}

// "on" is required, also for switching off. Missing "data" or "scan_response" become empty byte
// strings through hex_field, and the interval falls back to 0x00a0, which is 160.
control_json cmd_advertise(const control_json& req) {
    return answer(tn_peer_advertise(name_of(req), control_field<bool>(req, "on"), hex_field(req, "data"),
                                    hex_field(req, "scan_response"), control_field_or<bool>(req, "connectable", true),
                                    control_field_or<uint16_t>(req, "interval", 0x00a0)));
}

control_json cmd_scan(const control_json& req) {
    return answer(tn_peer_scan(name_of(req), control_field<bool>(req, "on"), control_field_or<bool>(req, "active", true)));
}

control_json cmd_connect(const control_json& req) {
    return answer(tn_peer_connect(name_of(req)));
}

// Without a "reason" the link ends as if the remote user had closed it. cmd_drop takes no reason,
// since there the link is simply lost.
control_json cmd_disconnect(const control_json& req) {
    return answer(tn_peer_disconnect(name_of(req), control_field_or<uint8_t>(req, "reason", BT_HCI_ERR_REMOTE_USER_TERM_CONN)));
}

control_json cmd_drop(const control_json& req) {
    return answer(tn_peer_drop(name_of(req)));
}

control_json cmd_pair(const control_json& req) {
    return answer(tn_peer_pair(name_of(req)));
}

control_json cmd_encrypt(const control_json& req) {
    return answer(tn_peer_encrypt(name_of(req)));
}

// Gives JSON null unless both the link and its counts are found, so cmd_events can always include
// "link" and a client tells a missing link by null.
control_json link_json(const std::string& name) {
    const tn_bt_link* l = tn_peer_link(name);
    tn_air_link_counts c;
    if (!l || !tn_peer_link_counts(name, &c)) {
        return nullptr;
    }
    // The values are read one after the other from a link that may be in use, so they are not a
    // snapshot of one instant.
    return {{"handle", l->handle},
            {"mtu", l->att_mtu.load()},
            {"security", l->security.load()},
            {"bonded", l->bonded.load()},
            {"interval", l->interval},
            {"events", c.events},
            {"values", c.values},
            {"first_value_event", c.first_value_event},
            {"last_value_event", c.last_value_event}};
}

control_json cmd_events(const control_json& req) {
    std::string name = name_of(req);
    control_json events = control_json::array();
    for (const tn_peer_event& e : tn_peer_events(name, control_field_or<bool>(req, "clear", false))) {
        // Board time is divided as a double to keep fractions of a millisecond: 1,500,000 ns gives
        // 1.5.
        events.push_back({{"t_ms", double(e.board_ns) / 1e6},
                          {"what", e.what},
                          {"code", e.code},
                          {"adv_type", e.adv_type},
                          {"rssi", e.rssi},
                          {"data", hex(e.data.data(), e.data.size())}});
    }
    // The link is looked up after the events were collected, so it can already be in a later state
    // than the last event listed.
    return {{"ok", true}, {"events", events}, {"link", link_json(name)}};
}

// Each entry has the fields and formats that bond_of reads, so the list can be passed back as
// "bonds" of a ble_peer_add.
control_json cmd_bonds(const control_json& req) {
    control_json bonds = control_json::array();
    for (const tn_peer_bond& b : tn_peer_bonds(name_of(req))) {
        control_json j = address_json(b.addr);
        j["key"] = hex(b.key, 16);
        bonds.push_back(j);
    }
    return {{"ok", true}, {"bonds", bonds}};
}

control_json cmd_air(const control_json& req) {
    // The hold is applied before the figures below are collected, so the reply describes the pool
    // after the change. Without "hold_pool" the command only reads.
    if (req.contains("hold_pool")) {
        tn_air_hold_board_pool(control_field<int>(req, "hold_pool"));
    }
    return {{"ok", true},
            {"links", tn_air_links()},
            {"board_pool_used", tn_air_board_pool_used()},
            {"settings", tn_bt_settings_path()},
            {"btsnoop", tn_btsnoop_path()},
            {"breaches", tn_bt_invariant_breaches()},
            {"pdus_per_event", TN_BT_PDUS_PER_EVENT},
            {"most_pdus_in_an_event", tn_air_most_pdus_in_an_event()}};
}

// Constructed before main, each row puts its handler in the command table. Names share one table
// with the other command groups, and a second entry of the same name would replace the first.
const control_registration registrations[] = {
    {"ble_peer_add", cmd_add},         {"ble_peer_remove", cmd_remove},   {"ble_peer_set", cmd_set},
    {"ble_peer_advertise", cmd_advertise}, {"ble_peer_scan", cmd_scan},   {"ble_peer_connect", cmd_connect},
    {"ble_peer_disconnect", cmd_disconnect}, {"ble_peer_drop", cmd_drop}, {"ble_peer_pair", cmd_pair},
    {"ble_peer_encrypt", cmd_encrypt}, {"ble_peer_events", cmd_events},   {"ble_peer_bonds", cmd_bonds},
    {"ble_air", cmd_air},
};

}  // namespace
