// pwmio.PWMOut: a pin driven with a pulse-width-modulated signal. The port
// layer reports construction failures as results; the binding raises them.
#pragma once

#include <cstdint>

#include "ports/zephyr-tn/common-hal/pwmio/PWMOut.h"

extern const qx_obj_type_t pwmio_pwmout_type;

enum pwmout_result_t {
    PWMOUT_OK = 0,
    PWMOUT_INVALID_PIN = 1,
    PWMOUT_INVALID_FREQUENCY = 2,
    PWMOUT_INTERNAL_RESOURCES_IN_USE = 3,
    PWMOUT_INITIALIZATION_ERROR = 4,
};

pwmout_result_t common_hal_pwmio_pwmout_construct(pwmio_pwmout_obj_t* self, const mcu_pin_obj_t* pin,
                                                  uint16_t duty, uint32_t frequency, bool variable_frequency);
void common_hal_pwmio_pwmout_deinit(pwmio_pwmout_obj_t* self);
bool common_hal_pwmio_pwmout_deinited(const pwmio_pwmout_obj_t* self);
void common_hal_pwmio_pwmout_set_duty_cycle(pwmio_pwmout_obj_t* self, uint16_t duty);
uint16_t common_hal_pwmio_pwmout_get_duty_cycle(const pwmio_pwmout_obj_t* self);
// Raises ValueError "Invalid frequency" when the controller cannot make it.
void common_hal_pwmio_pwmout_set_frequency(pwmio_pwmout_obj_t* self, uint32_t frequency);
// The frequency really made, rounded; 0 when the driver cannot tell its clock.
uint32_t common_hal_pwmio_pwmout_get_frequency(const pwmio_pwmout_obj_t* self);
bool common_hal_pwmio_pwmout_get_variable_frequency(const pwmio_pwmout_obj_t* self);
// Raises the exception of a construction result (nothing for PWMOUT_OK).
void common_hal_pwmio_pwmout_raise_error(pwmout_result_t result);
