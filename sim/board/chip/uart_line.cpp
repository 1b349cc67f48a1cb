/*
 * Frames to edges and back, and the pad-to-listener table of the wire.
 *
 * Bit k of a frame begins at start + k * 10^9 / baud (rounded down to the
 * nanosecond), so long runs never drift; the receiver samples bit k at
 * start + (2k + 1) * 10^9 / (2 baud). After a frame it looks for the next
 * falling edge from the middle of its last stop bit on, as a UART does; a
 * stop bit read low is a framing error, and a line held low (a break) gives
 * no further frames.
 */
#include "sim/board/chip/uart_line.h"

#include "sim/board/pads/pads.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>

namespace {

// Turns UART values into timed level changes, samples such waves back into values, and carries
// waves between pads. Encoder and decoder apply the same clamped line settings and scale times
// before dividing, so both place a given bit alike. Sending a wave first records its edges on the
// pads, then finds the pads joined by jumpers and calls the listeners there. The listener table
// and its id counter are the shared state, guarded by one mutex that is released before a listener
// runs.
constexpr uint64_t ns_per_s = 1000000000ull;

// A baud of 0 counts as 1, so the divisions by it stay defined.
uint32_t baud_of(const tn_uart_line& line) {
    return line.baud == 0 ? 1 : line.baud;
}

// At 9600 baud bit 0 is sampled 1000000000 / 19200 = 52083 ns after the start edge.
uint64_t sample_time(const tn_uart_line& line, uint64_t start_ns, uint32_t k) {
    return start_ns + (uint64_t(2 * k + 1) * ns_per_s) / (2 * uint64_t(baud_of(line)));
}

// Needs the edges in time order. An edge exactly at `ns` already counts, and before the first edge
// the line is high.
bool level_at(const tn_uart_wave& wave, uint64_t ns) {
    auto after = std::upper_bound(wave.begin(), wave.end(), ns,
                                  [](uint64_t t, const tn_uart_edge& e) { return t < e.ns; });
    return after == wave.begin() ? true : std::prev(after)->level;
}

// The index of the first falling edge at or after `from`, or the wave's size.
size_t next_falling(const tn_uart_wave& wave, size_t from_index, uint64_t from_ns) {
    for (size_t j = from_index; j < wave.size(); j++) {
        // An edge falls only relative to the one before it, so a repeated low starts no frame.
        bool before = j == 0 ? true : wave[j - 1].level;
        if (wave[j].ns >= from_ns && before && !wave[j].level) {
            return j;
        }
    }
    return wave.size();
}

bool parity_bit(tn_uart_parity parity, uint16_t value) {
    // Even parity sends 1 when the count of ones is odd: 0x07 has three, so even gives 1 and odd
    // gives 0.
    bool odd_ones = __builtin_popcount(value) % 2 != 0;
    return parity == tn_uart_parity::even ? odd_ones : !odd_ones;
}

uint32_t data_bits(const tn_uart_line& line) {
    return std::clamp<uint32_t>(line.data_bits, 5, 9);
}

uint32_t stop_bits(const tn_uart_line& line) {
    return line.stop_bits >= 2 ? 2 : 1;
}

uint32_t parity_bits(const tn_uart_line& line) {
    return line.parity == tn_uart_parity::none ? 0 : 1;
}

}  // namespace

uint64_t tn_uart_bit_start(const tn_uart_line& line, uint64_t start_ns, uint32_t k) {
    // Multiplying first keeps rounding from adding up: at 9600 baud bit 9 begins at 937500 ns,
    // where nine rounded bits of 104166 ns would give 937494.
    return start_ns + uint64_t(k) * ns_per_s / baud_of(line);
}

uint32_t tn_uart_frame_bits(const tn_uart_line& line) {
    return 1 + data_bits(line) + parity_bits(line) + stop_bits(line);
}

uint64_t tn_uart_encode(const tn_uart_line& line, uint16_t value, uint64_t start_ns, tn_uart_wave& out) {
    uint32_t bits = data_bits(line);
    value &= uint16_t((1u << bits) - 1);
    std::vector<bool> levels{false};
    for (uint32_t i = 0; i < bits; i++) {
        levels.push_back(((value >> i) & 1) != 0);
    }
    if (line.parity != tn_uart_parity::none) {
        levels.push_back(parity_bit(line.parity, value));
    }
    levels.insert(levels.end(), stop_bits(line), true);
    // Only changes are stored: 0x41 as 8N1 gives edges at bits 0, 1, 2, 7, 8 and 9. The stop bit
    // leaves the line high, so the next frame can begin at the returned time with a falling edge
    // of its own.
    bool level = true;
    for (uint32_t k = 0; k < levels.size(); k++) {
        if (levels[k] != level) {
            level = levels[k];
            out.push_back({tn_uart_bit_start(line, start_ns, k), level});
        }
    }
    return tn_uart_bit_start(line, start_ns, static_cast<uint32_t>(levels.size()));
}

std::vector<tn_uart_received> tn_uart_decode(const tn_uart_line& line, const tn_uart_wave& wave) {
    std::vector<tn_uart_received> out;
    uint32_t bits = data_bits(line);
    uint32_t last = tn_uart_frame_bits(line) - 1;
    size_t j = 0;
    uint64_t from = 0;
    while ((j = next_falling(wave, j, from)) < wave.size()) {
        uint64_t t0 = wave[j].ns;
        if (level_at(wave, sample_time(line, t0, 0))) {
            from = t0 + 1;  // a glitch, not a start bit
            continue;
        }
        tn_uart_received r{0, false, false, 0};
        for (uint32_t i = 0; i < bits; i++) {
            r.value |= uint16_t(level_at(wave, sample_time(line, t0, 1 + i)) ? 1u << i : 0);
        }
        if (line.parity != tn_uart_parity::none) {
            r.parity_error = level_at(wave, sample_time(line, t0, 1 + bits)) != parity_bit(line.parity, r.value);
        }
        // With 8N2 a frame has 11 bits, so `last` is 10 and bits 9 and 10 are both checked.
        for (uint32_t k = last + 1 - stop_bits(line); k <= last; k++) {
            r.framing_error |= !level_at(wave, sample_time(line, t0, k));
        }
        // `j` stays on this frame's start edge; the time bound alone skips the edges inside the
        // frame.
        from = sample_time(line, t0, last);
        r.end_ns = from;
        out.push_back(r);
    }
    return out;
}

std::string tn_uart_line_text(const tn_uart_line& line) {
    const char parity = line.parity == tn_uart_parity::none ? 'N' : (line.parity == tn_uart_parity::odd ? 'O' : 'E');
    char text[40];
    snprintf(text, sizeof text, "%u %u%c%u", unsigned(line.baud), unsigned(data_bits(line)), parity,
             unsigned(stop_bits(line)));
    return text;
}

bool tn_uart_line_parse(const std::string& text, tn_uart_line* line) {
    unsigned baud = 0;
    unsigned bits = 8;
    char parity = 'N';
    unsigned stop = 1;
    int used = 0;
    // %n stores the characters read so far and is not counted as a field. "9600" gives 1 field and
    // 4 used, "9600 8E2" gives 4 fields and 8 used. "9600 8" stops at 2 fields and trailing text
    // leaves `used` short of the length, so both are refused, with `line` untouched.
    int fields = sscanf(text.c_str(), "%u%n %u%c%u%n", &baud, &used, &bits, &parity, &stop, &used);
    if ((fields != 1 && fields != 4) || used != static_cast<int>(text.size()) || baud == 0 || bits < 5 ||
        bits > 9 || (stop != 1 && stop != 2)) {
        return false;
    }
    static const std::map<char, tn_uart_parity> parities{
        {'N', tn_uart_parity::none}, {'O', tn_uart_parity::odd}, {'E', tn_uart_parity::even}};
    auto p = parities.find(static_cast<char>(toupper(parity)));
    if (p == parities.end()) {
        return false;
    }
    *line = tn_uart_line{baud, static_cast<uint8_t>(bits), p->second, static_cast<uint8_t>(stop)};
    return true;
}

// ---- the wire

namespace {

struct listening {
    int pad;
    tn_uart_listener listener;
};

std::mutex wire_lock;
// Ids begin at 1, so a holder can keep 0 for no listener.
int next_id = 1;

std::map<int, listening>& listeners() {
    // Never freed, so code that runs during static destruction can still reach the table.
    static auto* table = new std::map<int, listening>;
    return *table;
}

}  // namespace

int tn_uart_wire_listen(int pad, tn_uart_listener listener) {
    std::lock_guard<std::mutex> g(wire_lock);
    int id = next_id++;
    listeners()[id] = listening{pad, std::move(listener)};
    return id;
}

void tn_uart_wire_unlisten(int id) {
    std::lock_guard<std::mutex> g(wire_lock);
    listeners().erase(id);
}

namespace {

// The pads joined to `pad` by jumpers, itself included.
std::vector<int> net_of(int pad) {
    std::vector<int> net{pad};
    std::vector<std::pair<int, int>> jumpers = tn_pads_jumpers();
    // Goes by index because push_back may move the vector. Jumpers 3-7 and 7-9 grow {3} to {3, 7,
    // 9}; the search for `other` stops a ring of jumpers from looping forever.
    for (size_t i = 0; i < net.size(); i++) {
        for (const auto& [a, b] : jumpers) {
            int other = a == net[i] ? b : (b == net[i] ? a : -1);
            if (other >= 0 && std::find(net.begin(), net.end(), other) == net.end()) {
                net.push_back(other);
            }
        }
    }
    return net;
}

void record(int pad, bool chip, int driver, const tn_uart_wave& wave) {
    for (const tn_uart_edge& e : wave) {
        tn_drive d = e.level ? tn_drive::high : tn_drive::low;
        if (chip) {
            tn_pads_set_chip_at(pad, d, e.ns);
        } else {
            tn_pads_set_at(pad, driver, d, e.ns);
        }
    }
}

}  // namespace

void tn_uart_wire_send(int pad, bool chip, int driver, const tn_uart_wave& wave) {
    record(pad, chip, driver, wave);
    std::vector<int> net = net_of(pad);
    // Listeners are copied so that they run without wire_lock and may themselves send, listen or
    // unlisten. One removed after the copy still hears this wave.
    std::vector<tn_uart_listener> hearing;
    {
        std::lock_guard<std::mutex> g(wire_lock);
        for (const auto& [id, l] : listeners()) {
            if (std::find(net.begin(), net.end(), l.pad) != net.end()) {
                hearing.push_back(l.listener);
            }
        }
    }
    for (const tn_uart_listener& l : hearing) {
        l(wave);
    }
}
