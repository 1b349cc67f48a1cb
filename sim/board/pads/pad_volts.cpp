// The analog sources, one per pad at most (the latest wins): an ADC input
// holds its pad stiffly, as a low-impedance source would. The words are
// atomic: parts set them from the control socket while the firmware converts.
#include "sim/board/pads/pad_volts.h"

#include <array>
#include <atomic>
#include <cmath>

#include "sim/board/pads/pads.h"

namespace {

constexpr int pad_count = 48;

struct source {
    std::atomic<bool> held;
    std::atomic<double> volts;
};

std::array<source, pad_count> sources{};

bool valid(int pad) {
    return pad >= 0 && pad < pad_count;
}

}  // namespace

int tn_pads_volts_set(int pad, double volts) {
    if (!valid(pad) || std::isnan(volts)) {
        return -1;
    }
    sources[pad].volts.store(volts);
    sources[pad].held.store(true);
    return 0;
}

void tn_pads_volts_clear(int pad) {
    if (valid(pad)) {
        sources[pad].held.store(false);
    }
}

double tn_pads_volts(int pad) {
    if (!valid(pad)) {
        return NAN;
    }
    if (sources[pad].held.load()) {
        return sources[pad].volts.load();
    }
    return tn_pads_level(pad) ? tn_pads_vdd : 0.0;
}
