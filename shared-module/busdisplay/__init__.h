/*
 * A display's backlight: a PWM output on its pin when the pin can have one
 * (brightness as duty), else a plain output (on above 0.99), else none.
 * The record's first word says which.
 */
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/pwmio/PWMOut.h"

union busdisplay_backlight_t {
    qx_obj_base_t base;  // None: no backlight
    pwmio_pwmout_obj_t pwm;
    digitalio_digitalinout_obj_t digital;
};

// pin: null or a pin; a pin that is not free gives no backlight.
void busdisplay_backlight_construct(busdisplay_backlight_t* backlight, const mcu_pin_obj_t* pin, uint32_t frequency);
// False when there is no backlight.
bool busdisplay_backlight_set(busdisplay_backlight_t* backlight, float brightness);
void busdisplay_backlight_deinit(busdisplay_backlight_t* backlight);
