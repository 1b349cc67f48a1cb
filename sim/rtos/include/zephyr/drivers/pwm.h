/*
 * The PWM driver interface as the firmware calls it. A channel's waveform is
 * given in the controller's clock cycles: a period and the pulse (the time
 * the output is in its active state at the start of each period), with the
 * polarity in the flags. Every channel of one controller shares its period,
 * so a driver refuses a new period while another channel of it is running.
 */
#pragma once

#include <stdint.h>

#include "zephyr/device.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uint16_t pwm_flags_t;

#define PWM_POLARITY_NORMAL 0
#define PWM_POLARITY_INVERTED (1u << 0)
#define PWM_POLARITY_MASK 0x1u

typedef int (*pwm_set_cycles_t)(const struct device* dev, uint32_t channel, uint32_t period_cycles,
                                uint32_t pulse_cycles, pwm_flags_t flags);
typedef int (*pwm_get_cycles_per_sec_t)(const struct device* dev, uint32_t channel, uint64_t* cycles);

struct pwm_driver_api {
    pwm_set_cycles_t set_cycles;
    pwm_get_cycles_per_sec_t get_cycles_per_sec;
};

// 0, or -EINVAL for a channel, period or pulse the controller cannot make.
int pwm_set_cycles(const struct device* dev, uint32_t channel, uint32_t period, uint32_t pulse,
                   pwm_flags_t flags);
// The clock that the channel's cycles count.
int pwm_get_cycles_per_sec(const struct device* dev, uint32_t channel, uint64_t* cycles);

#ifdef __cplusplus
}
#endif
