/*
 * The APA102-class frame: a start frame of 32 zero bits, then one 32-bit
 * frame per LED (three 1 bits, a 5-bit global brightness, then blue, green
 * and red), then an end frame of ones that clocks the data through the
 * chain: at least one clock per two LEDs, at least 32. An LED frame whose
 * top bits are not 111 is refused by the LED; the end frame looks like an
 * LED frame, which is why the chain's length must be known to decode it.
 */
#include "sim/board/parts/clocked_leds.h"

#include <algorithm>

namespace {

constexpr size_t start_bytes = 4;
constexpr size_t frame_bytes = 4;
constexpr uint8_t marker = 0xE0;

bool start_frame_ok(const std::vector<uint8_t>& mosi) {
    return mosi.size() >= start_bytes && std::all_of(mosi.begin(), mosi.begin() + start_bytes, [](uint8_t b) {
               return b == 0;
           });
}

size_t end_bytes_needed(size_t count) {
    return std::max<size_t>(4, (count / 2 + 7) / 8);
}

}  // namespace

tn_clocked_frame tn_clocked_leds_decode(const std::vector<uint8_t>& mosi, size_t count) {
    tn_clocked_frame f;
    if (!start_frame_ok(mosi)) {
        f.violations.push_back("no start frame of 32 zero bits");
        return f;
    }
    size_t at = start_bytes;
    for (size_t i = 0; i < count && at + frame_bytes <= mosi.size(); ++i, at += frame_bytes) {
        if ((mosi[at] & marker) != marker) {
            f.violations.push_back("LED " + std::to_string(i) + " frame without its 111 marker bits");
        }
        f.leds.push_back({mosi[at] & 0x1F, mosi[at + 3], mosi[at + 2], mosi[at + 1]});
    }
    if (f.leds.size() < count) {
        f.violations.push_back("only " + std::to_string(f.leds.size()) + " of " + std::to_string(count) + " LEDs");
    }
    size_t ones = 0;
    for (; at < mosi.size() && mosi[at] == 0xFF; ++at) {
        ++ones;
    }
    if (ones < end_bytes_needed(count)) {
        f.violations.push_back("end frame of " + std::to_string(ones) + " bytes of ones, not " +
                               std::to_string(end_bytes_needed(count)));
    }
    return f;
}
