// The chip's ADC driver below the RTOS's, for what the RTOS driver does not
// offer: giving channels back.
#pragma once

#include <stdint.h>

extern "C" {
// Frees the channels of the mask (bit n = channel n); 0 on success.
int nrfx_saadc_channels_deconfig(uint32_t channel_mask);
}
