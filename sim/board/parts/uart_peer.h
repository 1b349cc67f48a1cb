/*
 * Outside parts on a UART's wires. A peer listens on the pad the board's TX
 * is routed to and drives the pad the board's RX listens on; each keeps a
 * log of what crossed the wire (time-stamped in board time) and what it made
 * of it. Peers with line settings decode and encode at their own settings,
 * so a peer set differently from the board sees (and causes) framing errors
 * and wrong bytes.
 *
 *   jumper:   carries every edge from one pad to the other (TX to RX), at
 *             no particular line setting;
 *   scripted: answers given byte strings with given replies, and sends or
 *             keeps whatever a test asks; may hold the board's CTS;
 *   pty:      a pseudo-terminal whose other end a person opens with a serial
 *             terminal (picocom); its line settings are the terminal's.
 *
 * Peers live in a registry by id; the control socket and the board's wiring
 * file attach them.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/board/chip/uart_line.h"

using tn_bytes = std::vector<uint8_t>;

struct tn_uart_peer_status {
    std::string kind;
    int tx_pad;  // the board's TX, which the peer hears
    int rx_pad;  // the board's RX, which the peer drives
    std::string line;
    uint64_t received;
    uint64_t framing_errors;
    uint64_t parity_errors;
    std::string path;  // the pseudo-terminal's, when it has one
};

class tn_uart_peer {
public:
    tn_uart_peer(std::string kind, int tx_pad, int rx_pad, tn_uart_line line);
    virtual ~tn_uart_peer();
    tn_uart_peer(const tn_uart_peer&) = delete;
    tn_uart_peer& operator=(const tn_uart_peer&) = delete;

    // Starts listening; called by the registry once the peer has its id.
    void attach(int id, std::weak_ptr<tn_uart_peer> self);
    // Bytes to the board, at the peer's line settings, after what it sent before.
    virtual void send(const tn_bytes& data);
    // What the peer made of the board's bytes since the last take.
    tn_bytes take(size_t max);
    std::vector<std::string> log(bool clear);
    virtual tn_uart_peer_status status();
    // Drives the board's CTS pad (high holds the board's transmitter); false
    // when this peer has none.
    virtual bool hold(bool held);

protected:
    // A wave the board sent; the default decodes it and calls `received`.
    virtual void heard(const tn_uart_wave& wave);
    virtual void received(const std::vector<tn_uart_received>& frames);
    virtual tn_uart_line current_line();
    void note(const std::string& text);
    void send_wave(const tn_uart_wave& wave);
    // Encodes bytes after `not_before` and what the peer sent earlier.
    tn_uart_wave encode(const tn_bytes& data, uint64_t not_before);

    std::mutex m_;
    const std::string kind_;
    const int tx_pad_;
    const int rx_pad_;
    tn_uart_line line_;
    int id_ = 0;
    int driver_ = -1;
    int listener_ = 0;
    uint64_t line_free_ns_ = 0;
    uint64_t last_heard_ns_ = 0;
    tn_bytes taken_;
    std::vector<std::string> log_;
    uint64_t received_ = 0;
    uint64_t framing_errors_ = 0;
    uint64_t parity_errors_ = 0;
};

struct tn_uart_rule {
    tn_bytes expect;
    tn_bytes reply;
};

std::unique_ptr<tn_uart_peer> tn_uart_jumper_new(int tx_pad, int rx_pad);
std::unique_ptr<tn_uart_peer> tn_uart_scripted_new(int tx_pad, int rx_pad, tn_uart_line line,
                                                   std::vector<tn_uart_rule> rules, int cts_pad);
// Null with `error` set when no pseudo-terminal can be opened.
std::unique_ptr<tn_uart_peer> tn_uart_pty_new(int tx_pad, int rx_pad, tn_uart_line line, std::string* error);

// The registry: attach returns the peer's id (from 1).
int tn_uart_peers_attach(std::unique_ptr<tn_uart_peer> peer);
bool tn_uart_peers_detach(int id);
void tn_uart_peers_clear();
// Runs `fn` on the peer of that id while the registry holds it; false when none.
bool tn_uart_peers_with(int id, const std::function<void(tn_uart_peer&)>& fn);
std::vector<int> tn_uart_peers_ids();
