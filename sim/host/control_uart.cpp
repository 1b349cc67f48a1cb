/*
 * Control-socket commands for the board's UART wires: peers attached to a
 * pair of pads (the pad the board's TX is routed to, which the peer hears,
 * and the pad the board's RX listens on, which the peer drives), the bytes
 * they send to the board and what they made of the board's bytes, their
 * logs, and the chip's UARTEs as the wire sees them. Pads are numbers
 * (0..47, port x 32 + pin) or names ("P0_25"); line settings are text
 * ("9600", "115200 8N1", "19200 7E2"). Byte data is base64 "data" or "text".
 *
 *   uart_attach {kind: jumper|scripted|pty, tx, rx, line?, rules?: [{expect, reply}] (text), cts?}
 *       -> {id, path (pty)}
 *   uart_detach {id}; uart_peers -> {peers: [...]}
 *   uart_send {id, data | text} (peer to board); uart_read {id, max?} -> {data, text} (board to peer)
 *   uart_log {id, clear?} -> {log: [...]}; uart_hold {id, held} (the peer's RTS on the board's CTS)
 *   uart_device {name: uart0 | uart1} -> line, counters, routed pads
 */
#include <cstdio>
#include <string>

#include "sim/board/chip/uarte.h"
#include "sim/board/parts/uart_peer.h"
#include "sim/host/control.h"
#include "sim/host/request_fields.h"

namespace {

int pad_value(const control_json& v, const char* name) {
    int pad = -1;
    if (v.is_number_integer()) {
        pad = v.get<int>();
    } else if (v.is_string()) {
        unsigned port = 0;
        unsigned pin = 0;
        int used = 0;
        std::string text = v.get<std::string>();
        if (sscanf(text.c_str(), "P%u_%u%n", &port, &pin, &used) == 2 && used == static_cast<int>(text.size()) &&
            pin < 32) {
            pad = static_cast<int>(port * 32 + pin);
        }
    }
    if (pad < 0 || pad > 47) {
        throw control_error(std::string(name) + " must be a pad 0..47 or a name like P0_25");
    }
    return pad;
}

int pad_field(const control_json& req, const char* name) {
    if (!req.contains(name)) {
        throw control_error(std::string("missing ") + name);
    }
    return pad_value(req.at(name), name);
}

tn_uart_line line_field(const control_json& req) {
    tn_uart_line line;
    std::string text = control_field_or<std::string>(req, "line", "9600 8N1");
    if (!tn_uart_line_parse(text, &line)) {
        throw control_error("line must be like \"9600\" or \"115200 8N1\" (5-9 bits, N/E/O, 1 or 2 stop bits)");
    }
    return line;
}

tn_bytes text_bytes(const control_json& rule, const char* name) {
    std::string text = control_field<std::string>(rule, name);
    return tn_bytes(text.begin(), text.end());
}

std::vector<tn_uart_rule> rules_field(const control_json& req) {
    std::vector<tn_uart_rule> rules;
    if (!req.contains("rules")) {
        return rules;
    }
    if (!req.at("rules").is_array()) {
        throw control_error("rules must be a list of {expect, reply}");
    }
    for (const control_json& r : req.at("rules")) {
        tn_uart_rule rule{text_bytes(r, "expect"), text_bytes(r, "reply")};
        if (rule.expect.empty()) {
            throw control_error("a rule's expect must not be empty");
        }
        rules.push_back(std::move(rule));
    }
    return rules;
}

std::unique_ptr<tn_uart_peer> new_peer(const control_json& req) {
    std::string kind = control_field<std::string>(req, "kind");
    int tx = pad_field(req, "tx");
    int rx = pad_field(req, "rx");
    if (tx == rx) {
        throw control_error("tx and rx must be different pads");
    }
    if (kind == "jumper") {
        return tn_uart_jumper_new(tx, rx);
    }
    if (kind == "scripted") {
        int cts = req.contains("cts") ? pad_value(req.at("cts"), "cts") : -1;
        return tn_uart_scripted_new(tx, rx, line_field(req), rules_field(req), cts);
    }
    if (kind == "pty") {
        std::string error;
        auto peer = tn_uart_pty_new(tx, rx, line_field(req), &error);
        if (!peer) {
            throw control_error(error);
        }
        return peer;
    }
    throw control_error("kind must be jumper, scripted or pty");
}

control_json status_json(int id, tn_uart_peer& p) {
    tn_uart_peer_status s = p.status();
    control_json j{{"id", id},           {"kind", s.kind},
                   {"tx", s.tx_pad},     {"rx", s.rx_pad},
                   {"line", s.line},     {"received", s.received},
                   {"framing_errors", s.framing_errors}, {"parity_errors", s.parity_errors}};
    if (!s.path.empty()) {
        j["path"] = s.path;
    }
    return j;
}

// Runs `fn` on the peer the request names.
template <typename F>
control_json with_peer(const control_json& req, F fn) {
    control_json reply = control_json::object();
    int id = control_field<int>(req, "id");
    if (!tn_uart_peers_with(id, [&](tn_uart_peer& p) { reply = fn(p); })) {
        throw control_error("no UART peer " + std::to_string(id));
    }
    return reply;
}

control_json uart_attach(const control_json& req) {
    std::unique_ptr<tn_uart_peer> peer = new_peer(req);
    std::string path = peer->status().path;
    control_json reply{{"id", tn_uart_peers_attach(std::move(peer))}};
    if (!path.empty()) {
        reply["path"] = path;
    }
    return reply;
}

control_json uart_detach(const control_json& req) {
    int id = control_field<int>(req, "id");
    if (!tn_uart_peers_detach(id)) {
        throw control_error("no UART peer " + std::to_string(id));
    }
    return control_json::object();
}

control_json uart_peers(const control_json&) {
    control_json list = control_json::array();
    for (int id : tn_uart_peers_ids()) {
        tn_uart_peers_with(id, [&](tn_uart_peer& p) { list.push_back(status_json(id, p)); });
    }
    return {{"peers", list}};
}

control_json uart_send(const control_json& req) {
    tn_bytes data = control_data(req);
    return with_peer(req, [&](tn_uart_peer& p) {
        p.send(data);
        return control_json{{"sent", data.size()}};
    });
}

control_json uart_read(const control_json& req) {
    size_t max = control_field_or<size_t>(req, "max", SIZE_MAX);
    return with_peer(req, [&](tn_uart_peer& p) {
        tn_bytes got = p.take(max);
        control_json reply = status_json(control_field<int>(req, "id"), p);
        reply["data"] = control_base64(got);
        reply["text"] = std::string(got.begin(), got.end());
        return reply;
    });
}

control_json uart_log(const control_json& req) {
    bool clear = control_field_or<bool>(req, "clear", false);
    return with_peer(req, [&](tn_uart_peer& p) { return control_json{{"log", p.log(clear)}}; });
}

control_json uart_hold(const control_json& req) {
    bool held = control_field<bool>(req, "held");
    return with_peer(req, [&](tn_uart_peer& p) {
        if (!p.hold(held)) {
            throw control_error("this peer has no cts pad to hold");
        }
        return control_json::object();
    });
}

control_json uart_device(const control_json& req) {
    std::string name = control_field<std::string>(req, "name");
    tn_uarte* u = name == "uart0" ? &tn_uarte0 : (name == "uart1" ? &tn_uarte1 : nullptr);
    if (u == nullptr) {
        throw control_error("name must be uart0 or uart1");
    }
    tn_uarte_counters c = u->counters();
    return {{"initialised", u->initialised()},
            {"line", tn_uart_line_text(u->line())},
            {"tx", u->pad(0)},
            {"rx", u->pad(1)},
            {"rts", u->pad(2)},
            {"cts", u->pad(3)},
            {"sent", c.sent},
            {"received", c.received},
            {"framing_errors", c.framing_errors},
            {"parity_errors", c.parity_errors},
            {"overruns", c.overruns}};
}

const control_registration registrations[] = {
    {"uart_attach", uart_attach}, {"uart_detach", uart_detach}, {"uart_peers", uart_peers},
    {"uart_send", uart_send},     {"uart_read", uart_read},     {"uart_log", uart_log},
    {"uart_hold", uart_hold},     {"uart_device", uart_device},
};

}  // namespace
