// analogio.AnalogIn: a pin's voltage as a 16-bit value (65535 = the reference).
#pragma once

#include <cstdint>

#include "ports/zephyr-tn/common-hal/analogio/AnalogIn.h"

extern const qx_obj_type_t analogio_analogin_type;

// Raises on failure, having given back what it claimed.
void common_hal_analogio_analogin_construct(analogio_analogin_obj_t* self, const mcu_pin_obj_t* pin);
void common_hal_analogio_analogin_deinit(analogio_analogin_obj_t* self);
bool common_hal_analogio_analogin_deinited(const analogio_analogin_obj_t* self);
uint16_t common_hal_analogio_analogin_get_value(analogio_analogin_obj_t* self);
float common_hal_analogio_analogin_get_reference_voltage(const analogio_analogin_obj_t* self);
// A raw sample of `bits` bits scaled to 16 bits, top bits repeated below.
uint16_t analogio_scale_to_16_bits(uint16_t raw, uint8_t bits);
