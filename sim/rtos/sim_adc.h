// The ADC driver's side for the board: its operations (the device table's
// ADC row points at them; the converter needs no init), what the firmware
// asked of each channel, and the error-injection knob for tests.
#pragma once

#include <cstdint>

#include "zephyr/device.h"
#include "zephyr/drivers/adc.h"

extern const adc_driver_api tn_adc_driver_api;

// A channel as the firmware set it up, and the resolution of its last read.
struct tn_sim_adc_channel {
    bool set_up;
    adc_channel_cfg cfg;
    uint8_t last_resolution;  // 0 before the first read
};
tn_sim_adc_channel tn_sim_adc_channel_state(int channel);

enum class tn_sim_adc_call : uint8_t { channel_setup, read };
// The next `times` calls of `call` (every call when negative) answer `code`;
// code 0 disarms.
void tn_sim_adc_fail(tn_sim_adc_call call, int code, int times);
