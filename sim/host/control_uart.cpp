/*
 * Control-socket commands for the board's UART wires: peers attached to a
 * pair of pads (the pad the board's TX is routed to, which the peer hears,
 * and the pad the board's RX listens on, which the peer drives), the bytes
 * they send to the board and what they made of the board's bytes, their
 * logs, and the chip's UARTEs as the wire sees them. Attaching is the
 * wiring row {"part": "uart", ...} (uart_part.cpp), kept across resets;
 * a detached peer stays away until the next reset replays the session's
 * rows. Byte data is base64 "data" or "text".
 *
 *   uart_attach {peer: jumper|scripted|pty, tx, rx, line?, rules?: [{expect, reply}] (text), cts?}
 *       -> {id, path (pty)}
 *   uart_detach {id}; uart_peers -> {peers: [...]}
 *   uart_send {id, data | text} (peer to board); uart_read {id, max?} -> {data, text} (board to peer)
 *   uart_log {id, clear?} -> {log: [...]}; uart_hold {id, held} (the peer's RTS on the board's CTS)
 *   uart_device {name: uart0 | uart1} -> line, counters, routed pads
 */
#include <string>

#include "sim/board/chip/uarte.h"
#include "sim/board/parts/uart_peer.h"
#include "sim/board/parts/parts.h"
#include "sim/host/control.h"
#include "sim/host/request_fields.h"

namespace {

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

// A wiring row: the peer comes back after a board reset.
control_json uart_attach(const control_json& req) {
    control_json spec = req;
    spec.erase("cmd");
    spec["part"] = "uart";
    return tn_parts_attach_standing(spec);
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
