// The analog sources, one per pad at most (the latest wins): an ADC input
// holds its pad stiffly, as a low-impedance source would. Parts set them
// from the control socket while the firmware converts, hence the lock.
#include "sim/board/pads/pad_volts.h"

#include <array>
#include <cmath>
#include <mutex>

#include "sim/board/pads/pads.h"

namespace {

struct source {
    bool held;
    double volts;
};

std::mutex& lock = *new std::mutex;
std::array<source, tn_pad_count> sources{};

bool valid(int pad) {
    return pad >= 0 && pad < tn_pad_count;
}

}  // namespace

int tn_pads_volts_set(int pad, double volts) {
    if (!valid(pad) || std::isnan(volts)) {
        return -1;
    }
    std::lock_guard<std::mutex> g(lock);
    sources[pad] = {true, volts};
    return 0;
}

void tn_pads_volts_clear(int pad) {
    if (valid(pad)) {
        std::lock_guard<std::mutex> g(lock);
        sources[pad].held = false;
    }
}

double tn_pads_volts(int pad) {
    if (!valid(pad)) {
        return NAN;
    }
    {
        std::lock_guard<std::mutex> g(lock);
        if (sources[pad].held) {
            return sources[pad].volts;
        }
    }
    return tn_pads_level(pad) ? tn_pads_vdd : 0.0;
}
