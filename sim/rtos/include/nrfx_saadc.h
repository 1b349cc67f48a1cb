/*
 * The chip vendor's SAADC layer, of which the firmware needs one call: the
 * RTOS ADC driver has no call that frees a channel, so the pin broker frees
 * it here when an analog input is given back.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int nrfx_err_t;

#define NRFX_SUCCESS 0x0BAD0000
#define NRFX_ERROR_BUSY 0x0BAD000B

// Frees the channels of the mask (bit n = channel n); NRFX_ERROR_BUSY while
// a conversion runs.
nrfx_err_t nrfx_saadc_channels_deconfig(uint32_t channel_mask);

#ifdef __cplusplus
}
#endif
