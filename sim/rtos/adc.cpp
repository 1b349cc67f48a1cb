/*
 * The ADC driver over the SAADC model. A channel's reference and gain are
 * asked for as the RTOS names them; the converter has only an internal
 * 0.6 V reference and VDD/4, so a VDD fraction is met with VDD/4 and the
 * gain that gives the same full scale (VDD x 1 with gain 1 becomes VDD/4
 * with gain 1/4), and a pair with no such gain is refused. Samples are
 * 16-bit, one per channel of the sequence, lowest channel first.
 */
#include "zephyr/drivers/adc.h"

#include <array>
#include <mutex>

#include "nrfx_saadc.h"
#include "sim/board/chip/saadc.h"
#include "sim/rtos/call_fault.h"
#include "sim/rtos/sim_adc.h"
#include "zephyr/rtos_errno.h"

namespace {

struct fraction {
    int num, den;
};

// adc_gain's values in order.
constexpr std::array<fraction, 23> gain_values = {{{1, 8}, {1, 6}, {1, 5}, {1, 4}, {2, 7}, {1, 3},
                                                   {2, 5}, {3, 7}, {1, 2}, {2, 3}, {4, 5}, {1, 1},
                                                   {2, 1}, {3, 1}, {4, 1}, {6, 1}, {8, 1}, {12, 1},
                                                   {16, 1}, {24, 1}, {32, 1}, {64, 1}, {128, 1}}};
// The converter's gains, in its register order.
constexpr std::array<fraction, 8> hw_gains = {{{1, 6}, {1, 5}, {1, 4}, {1, 3}, {1, 2}, {1, 1}, {2, 1}, {4, 1}}};
constexpr uint8_t max_oversampling = 8;

tn_call_fault setup_fault{};
tn_call_fault read_fault{};
std::mutex& lock = *new std::mutex;
std::array<tn_sim_adc_channel, tn_saadc_channel_count> requested{};

// The converter's gain equal to num/den, or -1.
int hw_gain(int num, int den) {
    for (size_t i = 0; i < hw_gains.size(); ++i) {
        if (hw_gains[i].num * den == num * hw_gains[i].den) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The converter's reference and gain for the request, -EINVAL when it has none.
int map_ref_gain(const adc_channel_cfg& cfg, tn_saadc_config* out) {
    if (static_cast<size_t>(cfg.gain) >= gain_values.size()) {
        return -ZEPHYR_EINVAL;
    }
    fraction g = gain_values[cfg.gain];
    int gain = -1;
    if (cfg.reference == ADC_REF_INTERNAL) {
        out->ref = tn_saadc_ref::internal;
        gain = hw_gain(g.num, g.den);
    } else if (cfg.reference <= ADC_REF_VDD_1_4) {
        // Full scale (VDD / k) / g equals (VDD / 4) / h for h = g k / 4.
        out->ref = tn_saadc_ref::vdd_1_4;
        gain = hw_gain(g.num * (static_cast<int>(cfg.reference) + 1), g.den * 4);
    }
    if (gain < 0) {
        return -ZEPHYR_EINVAL;
    }
    out->gain = static_cast<tn_saadc_gain>(gain);
    return 0;
}

int map_acquisition(uint16_t time, tn_saadc_config* out) {
    constexpr std::array<uint32_t, 6> us = {3, 5, 10, 15, 20, 40};
    if (time == ADC_ACQ_TIME_DEFAULT) {
        out->tacq = tn_saadc_tacq::us10;
        return 0;
    }
    uint32_t value = ADC_ACQ_TIME_VALUE(time);
    uint32_t unit = ADC_ACQ_TIME_UNIT(time);
    if (unit == ADC_ACQ_TIME_NANOSECONDS && value % 1000 == 0) {
        value /= 1000;
        unit = ADC_ACQ_TIME_MICROSECONDS;
    }
    for (size_t i = 0; i < us.size(); ++i) {
        if (unit == ADC_ACQ_TIME_MICROSECONDS && value == us[i]) {
            out->tacq = static_cast<tn_saadc_tacq>(i);
            return 0;
        }
    }
    return -ZEPHYR_EINVAL;
}

int channel_setup(const device*, const adc_channel_cfg* cfg) {
    if (int err = tn_call_fault_take(setup_fault); err != 0) {
        return err;
    }
    if (cfg->differential) {
        return -ZEPHYR_ENOTSUP;
    }
    tn_saadc_config hw{};
    hw.input = cfg->input_positive;
    if (cfg->channel_id >= tn_saadc_channel_count || tn_saadc_input_pad(hw.input) < 0) {
        return -ZEPHYR_EINVAL;
    }
    if (int err = map_ref_gain(*cfg, &hw); err != 0) {
        return err;
    }
    if (int err = map_acquisition(cfg->acquisition_time, &hw); err != 0) {
        return err;
    }
    if (int err = tn_saadc_configure(cfg->channel_id, hw); err != 0) {
        return err;
    }
    std::lock_guard<std::mutex> g(lock);
    requested[cfg->channel_id] = {true, *cfg, 0};
    return 0;
}

int check_sequence(const adc_sequence& seq) {
    if (seq.options != nullptr) {
        return -ZEPHYR_ENOTSUP;
    }
    if (seq.channels == 0 || seq.channels >> tn_saadc_channel_count != 0 || seq.oversampling > max_oversampling) {
        return -ZEPHYR_EINVAL;
    }
    if (seq.buffer_size < sizeof(int16_t) * static_cast<size_t>(__builtin_popcount(seq.channels))) {
        return -ZEPHYR_ENOMEM;
    }
    for (int n = 0; n < tn_saadc_channel_count; ++n) {
        if ((seq.channels >> n & 1) && !tn_saadc_configured(n, nullptr)) {
            return -ZEPHYR_EINVAL;
        }
    }
    return 0;
}

// Oversampling averages 2^n conversions of a steady input: the same sample.
int read(const device*, const adc_sequence* seq) {
    if (int err = tn_call_fault_take(read_fault); err != 0) {
        return err;
    }
    if (int err = check_sequence(*seq); err != 0) {
        return err;
    }
    auto* out = static_cast<int16_t*>(seq->buffer);
    for (int n = 0; n < tn_saadc_channel_count; ++n) {
        if (!(seq->channels >> n & 1)) {
            continue;
        }
        if (int err = tn_saadc_convert(n, seq->resolution, out++); err != 0) {
            return err;
        }
        std::lock_guard<std::mutex> g(lock);
        requested[n].last_resolution = seq->resolution;
    }
    return 0;
}

const adc_driver_api* api_of(const device* dev) {
    return dev == nullptr ? nullptr : static_cast<const adc_driver_api*>(dev->api);
}

}  // namespace

const adc_driver_api tn_adc_driver_api = {channel_setup, read};

tn_sim_adc_channel tn_sim_adc_channel_state(int channel) {
    std::lock_guard<std::mutex> g(lock);
    return channel >= 0 && channel < tn_saadc_channel_count ? requested[channel] : tn_sim_adc_channel{};
}

void tn_sim_adc_fail(tn_sim_adc_call call, int code, int times) {
    tn_call_fault_arm(call == tn_sim_adc_call::channel_setup ? setup_fault : read_fault, code, times);
}

extern "C" int adc_channel_setup(const device* dev, const adc_channel_cfg* channel_cfg) {
    const adc_driver_api* api = api_of(dev);
    if (api == nullptr || api->channel_setup == nullptr) {
        return -ZEPHYR_ENOSYS;
    }
    return api->channel_setup(dev, channel_cfg);
}

extern "C" int adc_read(const device* dev, const adc_sequence* sequence) {
    const adc_driver_api* api = api_of(dev);
    if (api == nullptr || api->read == nullptr) {
        return -ZEPHYR_ENOSYS;
    }
    return api->read(dev, sequence);
}

extern "C" nrfx_err_t nrfx_saadc_channels_deconfig(uint32_t channel_mask) {
    tn_saadc_deconfigure(channel_mask);
    std::lock_guard<std::mutex> g(lock);
    for (int n = 0; n < tn_saadc_channel_count; ++n) {
        if (channel_mask >> n & 1) {
            requested[n] = {};
        }
    }
    return NRFX_SUCCESS;
}
