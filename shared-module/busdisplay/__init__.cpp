// The display backlight (busdisplay/__init__.h).
#include "shared-module/busdisplay/__init__.h"

#include "shared-bindings/microcontroller/Pin.h"

// The type word is set to an output type only after that output's constructor succeeds, so a pin
// that is null or in use leaves "no backlight".
void busdisplay_backlight_construct(busdisplay_backlight_t* backlight, const mcu_pin_obj_t* pin, uint32_t frequency) {
    backlight->base.type = &qx_type_NoneType;
    if (pin == nullptr || !common_hal_mcu_pin_is_free(pin)) {
        return;
    }
    if (common_hal_pwmio_pwmout_construct(&backlight->pwm, pin, 0, frequency, false) == PWMOUT_OK) {
        backlight->base.type = &pwmio_pwmout_type;
        return;
    }
    // The digital output uses the same storage as the PWM attempt, which is possible only because
    // that attempt has failed by now.
    if (common_hal_digitalio_digitalinout_construct(&backlight->digital, pin) == DIGITALINOUT_OK) {
        backlight->base.type = &digitalio_digitalinout_type;
        common_hal_digitalio_digitalinout_switch_to_output(&backlight->digital, false, DRIVE_MODE_PUSH_PULL);
    }
}

bool busdisplay_backlight_set(busdisplay_backlight_t* backlight, float brightness) {
    if (backlight->base.type == &pwmio_pwmout_type) {
        // Expects a brightness from 0 to 1, which spans the 16-bit duty range: 0.5 gives 32767.
        common_hal_pwmio_pwmout_set_duty_cycle(&backlight->pwm,
                                               static_cast<uint16_t>(static_cast<uint32_t>(brightness * 65535)));
        return true;
    }
    if (backlight->base.type == &digitalio_digitalinout_type) {
        // For a float b, b >= 0.99f is exactly b > 0.99 in double precision.
        common_hal_digitalio_digitalinout_set_value(&backlight->digital, brightness >= 0.99f);
        return true;
    }
    return false;
}

void busdisplay_backlight_deinit(busdisplay_backlight_t* backlight) {
    if (backlight->base.type == &pwmio_pwmout_type) {
        common_hal_pwmio_pwmout_deinit(&backlight->pwm);
    } else if (backlight->base.type == &digitalio_digitalinout_type) {
        common_hal_digitalio_digitalinout_deinit(&backlight->digital);
    }
    // With the type back at None, a second deinit does nothing and busdisplay_backlight_set()
    // answers false.
    backlight->base.type = &qx_type_NoneType;
}
