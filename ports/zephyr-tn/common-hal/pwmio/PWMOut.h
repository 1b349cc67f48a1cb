// pwmio.PWMOut on one channel of the chip's PWM controllers. The pin broker
// hands out the channel: fixed-frequency outputs share a controller with
// outputs of the same frequency, a variable-frequency one takes a controller
// for itself (a new period changes every channel of it).
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "zephyr/device.h"

struct mcu_pin_obj_t;

struct pwmio_pwmout_obj_t {
    qx_obj_base_t base;
    const mcu_pin_obj_t* pin;
    const device* dev;  // null once de-initialised
    uint32_t channel;
    uint32_t period_cycles;
    uint16_t duty_cycle;
    bool variable_frequency;
};
