// The ADC's channel release, recorded until the ADC model takes it over.
#include "nrfx_saadc.h"

#include <atomic>

namespace {
std::atomic<uint32_t> freed_channels{0};
}  // namespace

int nrfx_saadc_channels_deconfig(uint32_t channel_mask) {
    freed_channels |= channel_mask;
    return 0;
}
