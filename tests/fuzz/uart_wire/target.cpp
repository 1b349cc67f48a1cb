// What a UART receiver makes of any wire: the first bytes choose the line
// settings, the rest are edges (a time step and a level each). Whatever it
// decodes must encode back to frames it decodes the same way; the settings
// text reader takes the input as text too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sim/board/chip/uart_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tn_uart_line parsed;
    tn_uart_line_parse(std::string(reinterpret_cast<const char*>(data), size), &parsed);
    if (size < 4) {
        return 0;
    }
    tn_uart_line line{static_cast<uint32_t>(data[0] << 8 | data[1]) * 16 + 1, static_cast<uint8_t>(5 + data[2] % 5),
                      static_cast<tn_uart_parity>(data[3] % 3), static_cast<uint8_t>(1 + (data[3] >> 4) % 2)};
    tn_uart_wave wave;
    uint64_t t = 0;
    for (size_t i = 4; i + 2 < size; i += 3) {
        t += static_cast<uint64_t>(data[i] << 8 | data[i + 1]) * 64;
        wave.push_back({t, (data[i + 2] & 1) != 0});
    }
    tn_uart_wave again;
    uint64_t start = 0;
    std::vector<tn_uart_received> got = tn_uart_decode(line, wave);
    for (const tn_uart_received& r : got) {
        start = tn_uart_encode(line, r.value, start, again);
    }
    std::vector<tn_uart_received> back = tn_uart_decode(line, again);
    if (back.size() != got.size()) {
        abort();
    }
    for (size_t i = 0; i < got.size(); i++) {
        if (back[i].value != got[i].value || back[i].framing_error || back[i].parity_error) {
            abort();
        }
    }
    return 0;
}
