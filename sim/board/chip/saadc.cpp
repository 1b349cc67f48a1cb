/*
 * The SAADC's channels. The converter is modelled at the level of its
 * result register: RESULT = V(AIN) x gain / reference x 2^resolution,
 * truncated and clipped to 0..2^resolution - 1 (a single-ended input below
 * ground or at or above full scale reads as the end of the range).
 */
#include "sim/board/chip/saadc.h"

#include <array>
#include <cmath>
#include <mutex>

#include "sim/board/pads/pad_volts.h"
#include "zephyr/rtos_errno.h"

namespace {

constexpr std::array<int, tn_saadc_input_count> input_pads = {2, 3, 4, 5, 28, 29, 30, 31};
struct fraction {
    int64_t num, den;
};
constexpr std::array<fraction, 8> gains = {{{1, 6}, {1, 5}, {1, 4}, {1, 3}, {1, 2}, {1, 1}, {2, 1}, {4, 1}}};
constexpr int64_t vdd_uv = static_cast<int64_t>(tn_pads_vdd * 1e6 + 0.5);
constexpr int64_t internal_uv = 600000;

struct channel {
    bool configured;
    tn_saadc_config config;
};

std::mutex& lock = *new std::mutex;
std::array<channel, tn_saadc_channel_count> channels{};

bool valid_channel(int n) {
    return n >= 0 && n < tn_saadc_channel_count;
}

bool valid_resolution(int bits) {
    return bits == 8 || bits == 10 || bits == 12 || bits == 14;
}

fraction gain_of(tn_saadc_gain gain) {
    return gains[static_cast<size_t>(gain) % gains.size()];
}

int64_t ref_uv(tn_saadc_ref ref) {
    return ref == tn_saadc_ref::internal ? internal_uv : vdd_uv / 4;
}

// In whole microvolts, so that a voltage at a code's edge converts to that
// code exactly (no rounding of the ratio in floating point).
// A single-ended input below ground gives a negative two's-complement code,
// as the converter's result register does (its negative input is ground).
int16_t result_of(double volts, const tn_saadc_config& c, int resolution) {
    if (std::isnan(volts)) {  // a pad with no level reads as ground
        return 0;
    }
    int64_t full = int64_t{1} << resolution;
    int64_t uv = volts >= 100 ? 100000000 : volts <= -100 ? -100000000 : std::llround(volts * 1e6);
    fraction g = gain_of(c.gain);
    int64_t r = uv * g.num * full / (ref_uv(c.ref) * g.den);
    return static_cast<int16_t>(r >= full ? full - 1 : r < -full ? -full : r);
}

}  // namespace

int tn_saadc_input_pad(int input) {
    return input >= 0 && input < tn_saadc_input_count ? input_pads[input] : -1;
}

double tn_saadc_full_scale(const tn_saadc_config& config) {
    fraction g = gain_of(config.gain);
    return static_cast<double>(ref_uv(config.ref) * g.den) / static_cast<double>(g.num) / 1e6;
}

int tn_saadc_configure(int n, const tn_saadc_config& config) {
    if (!valid_channel(n) || tn_saadc_input_pad(config.input) < 0) {
        return -ZEPHYR_EINVAL;
    }
    std::lock_guard<std::mutex> g(lock);
    channels[n] = {true, config};
    return 0;
}

void tn_saadc_deconfigure(uint32_t channel_mask) {
    std::lock_guard<std::mutex> g(lock);
    for (int n = 0; n < tn_saadc_channel_count; ++n) {
        if (channel_mask & (1u << n)) {
            channels[n] = {};
        }
    }
}

bool tn_saadc_configured(int n, tn_saadc_config* config) {
    std::lock_guard<std::mutex> g(lock);
    if (!valid_channel(n) || !channels[n].configured) {
        return false;
    }
    if (config != nullptr) {
        *config = channels[n].config;
    }
    return true;
}

int tn_saadc_convert(int n, int resolution, int16_t* sample) {
    tn_saadc_config c{};
    if (!tn_saadc_configured(n, &c) || !valid_resolution(resolution)) {
        return -ZEPHYR_EINVAL;
    }
    *sample = result_of(tn_pads_volts(tn_saadc_input_pad(c.input)), c, resolution);
    return 0;
}

