/*
 * Builds a UART peer from a JSON spec and attaches it to the board. tn_part_uart_attach leaves the
 * choice to new_peer, which checks the two pads and then picks a jumper, scripted or pty peer. The
 * helpers above it turn the line settings and the reply rules into their typed forms. Bad fields
 * throw control_error before the peer is attached, so a refused spec adds none.
 */
#include "sim/board/parts/uart_part.h"

#include "sim/board/parts/uart_peer.h"

namespace {

tn_uart_line line_field(const control_json& spec) {
    tn_uart_line line;
    std::string text = spec.value("line", std::string("9600 8N1"));
    if (!tn_uart_line_parse(text, &line)) {
        throw control_error("\"line\" must be like \"9600\" or \"115200 8N1\" (5-9 bits, N/E/O, 1 or 2 stop bits)");
    }
    return line;
}

tn_bytes text_bytes(const control_json& rule, const char* name) {
    if (!rule.contains(name) || !rule[name].is_string()) {
        throw control_error(std::string("a rule's \"") + name + "\" must be text");
    }
    std::string text = rule[name].get<std::string>();
    return tn_bytes(text.begin(), text.end());
}

std::vector<tn_uart_rule> rules_field(const control_json& spec) {
    std::vector<tn_uart_rule> rules;
    if (!spec.contains("rules")) {
        return rules;
    }
    if (!spec["rules"].is_array()) {
        throw control_error("\"rules\" must be a list of {\"expect\", \"reply\"}");
    }
    for (const control_json& r : spec["rules"]) {
        tn_uart_rule rule{text_bytes(r, "expect"), text_bytes(r, "reply")};
        // An empty "reply" is accepted; only "expect" must hold at least one byte.
        if (rule.expect.empty()) {
            throw control_error("a rule's \"expect\" must not be empty");
        }
        rules.push_back(std::move(rule));
    }
    return rules;
}

std::unique_ptr<tn_uart_peer> new_peer(const control_json& spec) {
    std::string peer = spec.value("peer", std::string());
    int tx = tn_part_pad(spec, "tx");
    int rx = tn_part_pad(spec, "rx");
    if (tx == rx) {
        throw control_error("\"tx\" and \"rx\" must be different pads");
    }
    // A jumper takes no line settings, so a "line" field in its spec is not even parsed.
    if (peer == "jumper") {
        return tn_uart_jumper_new(tx, rx);
    }
    if (peer == "scripted") {
        int cts = spec.contains("cts") ? tn_part_pad(spec, "cts") : -1;
        return tn_uart_scripted_new(tx, rx, line_field(spec), rules_field(spec), cts);
    }
    if (peer == "pty") {
        std::string error;
        auto made = tn_uart_pty_new(tx, rx, line_field(spec), &error);
        // Creating a pty can fail even when the spec is valid; the null result is turned into an
        // exception carrying the reported error.
        if (!made) {
            throw control_error(error);
        }
        return made;
    }
    throw control_error("\"peer\" must be \"jumper\", \"scripted\" or \"pty\"");
}

}  // namespace

control_json tn_part_uart_attach(const control_json& spec) {
    std::unique_ptr<tn_uart_peer> peer = new_peer(spec);
    // The path must be read before std::move hands the peer over, as the pointer here is null
    // afterwards.
    std::string path = peer->status().path;
    control_json reply{{"id", tn_uart_peers_attach(std::move(peer))}};
    if (!path.empty()) {
        reply["path"] = path;
    }
    return reply;
}
