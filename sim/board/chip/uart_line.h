/*
 * A UART line as a wire sees it: frames of a start bit, 5 to 9 data bits
 * (least significant first), an optional parity bit and one or two stop
 * bits, at a bit time of 1/baud seconds, the line idling high.
 *
 * Transmitters (the chip's UARTEs and the outside parts) encode bytes into
 * time-stamped edges and send them on a pad; receivers listening on a pad
 * decode what arrives with their own line settings, sampling each bit in its
 * middle after a falling start edge, so a receiver set differently from the
 * transmitter sees framing errors or wrong bytes, as on a real wire. Times
 * are board nanoseconds that the transmitter computes from its settings, never
 * from how fast the host ran.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class tn_uart_parity : uint8_t { none, odd, even };

struct tn_uart_line {
    uint32_t baud = 9600;
    uint8_t data_bits = 8;  // 5..9
    tn_uart_parity parity = tn_uart_parity::none;
    uint8_t stop_bits = 1;  // 1 or 2
};

struct tn_uart_edge {
    uint64_t ns;
    bool level;
};

using tn_uart_wave = std::vector<tn_uart_edge>;

struct tn_uart_received {
    uint16_t value;
    bool framing_error;  // a stop bit read low
    bool parity_error;
    uint64_t end_ns;  // when the receiver had the whole frame
};

// The board time at which bit `k` of a frame starting at `start_ns` begins.
uint64_t tn_uart_bit_start(const tn_uart_line& line, uint64_t start_ns, uint32_t k);
uint32_t tn_uart_frame_bits(const tn_uart_line& line);
// Appends one frame of `value` starting at `start_ns`; returns its end.
uint64_t tn_uart_encode(const tn_uart_line& line, uint16_t value, uint64_t start_ns, tn_uart_wave& out);
// Every frame a receiver with `line` finds in `wave` (the line high before
// its first edge and after its last).
std::vector<tn_uart_received> tn_uart_decode(const tn_uart_line& line, const tn_uart_wave& wave);
// "9600 8N1" and the like, for logs.
std::string tn_uart_line_text(const tn_uart_line& line);
// Parses "BAUD[ BITS PARITY STOP]" ("115200", "9600 8E2", "19200 7O1"); false when it is not one.
bool tn_uart_line_parse(const std::string& text, tn_uart_line* line);

// The wire between pads. A listener hears every wave sent on its pad (or on
// a pad jumpered to it), on the sender's context, after the sender has let go
// of its own locks.
using tn_uart_listener = std::function<void(const tn_uart_wave& wave)>;
int tn_uart_wire_listen(int pad, tn_uart_listener listener);
void tn_uart_wire_unlisten(int id);
// Sends `wave` on `pad`: the pads take its edges at their times (traces,
// watchers), and every listener of the pad's net hears it. `chip` tells the
// chip's own driver from an outside part's (`driver`, a pads driver id).
void tn_uart_wire_send(int pad, bool chip, int driver, const tn_uart_wave& wave);
