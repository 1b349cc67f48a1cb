// The chip's successive-approximation ADC: eight channels, each converting
// one of the eight analog input pads (AIN0..AIN7, fixed to P0.02-P0.05 and
// P0.28-P0.31) against a reference (internal 0.6 V or VDD/4) through a gain.
// Fields carry the register encodings. A conversion reads the pad's volts,
// scales them by gain/reference to the resolution's full scale, drops the
// fraction and clips at the ends of the range, as the converter does.
#pragma once

#include <cstdint>

inline constexpr int tn_saadc_channel_count = 8;
inline constexpr int tn_saadc_input_count = 8;

// CH[n].CONFIG GAIN: 1/6, 1/5, 1/4, 1/3, 1/2, 1, 2, 4.
enum class tn_saadc_gain : uint8_t { g1_6, g1_5, g1_4, g1_3, g1_2, g1, g2, g4 };
// CH[n].CONFIG REFSEL.
enum class tn_saadc_ref : uint8_t { internal, vdd_1_4 };
// CH[n].CONFIG TACQ: 3, 5, 10, 15, 20, 40 us.
enum class tn_saadc_tacq : uint8_t { us3, us5, us10, us15, us20, us40 };

struct tn_saadc_config {
    uint8_t input;  // AIN index
    tn_saadc_gain gain;
    tn_saadc_ref ref;
    tn_saadc_tacq tacq;
};

// The GPIO pad of an analog input, -1 for none.
int tn_saadc_input_pad(int input);
// The input voltage that reads as the top of the range: reference / gain.
double tn_saadc_full_scale(const tn_saadc_config& config);

// -EINVAL (RTOS code) for a channel or input out of range.
int tn_saadc_configure(int channel, const tn_saadc_config& config);
void tn_saadc_deconfigure(uint32_t channel_mask);
bool tn_saadc_configured(int channel, tn_saadc_config* config);
// One conversion of a configured channel at 8, 10, 12 or 14 bits; -EINVAL
// for anything else.
int tn_saadc_convert(int channel, int resolution, int16_t* sample);
