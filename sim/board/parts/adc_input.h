// An ADC input: a voltage source on a pad (a sensor's analog output, a
// potentiometer's wiper), set in volts from outside, with a log of every
// setting.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/host/control.h"

struct tn_adc_input_entry {
    uint64_t ns;  // board time of the setting
    double volts;
};

// Holds the pad at `volts` (a source there, if none was); false for a bad
// pad or a voltage that is not a number.
bool tn_adc_input_set(int pad, double volts);
// Takes the source off: the pad shows its digital level again.
void tn_adc_input_detach(int pad);
inline constexpr size_t tn_adc_input_log_size = 256;
std::vector<tn_adc_input_entry> tn_adc_input_log(int pad);
void tn_adc_input_reset();

// The "volts" field of a request (a finite number; control_error otherwise)
// and a pad's log as [[ns, volts], ...].
double tn_adc_input_volts_field(const control_json& request);
control_json tn_adc_input_log_json(int pad);
// The wiring's part: {"part": "adc_input", "pad": PAD, "volts": V}; its
// command takes {"volts": V} to set it again and answers the log.
control_json tn_part_adc_input_attach(const control_json& spec);
