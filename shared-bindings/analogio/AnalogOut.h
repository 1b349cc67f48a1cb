// analogio.AnalogOut: an analog output, which this chip cannot make.
#pragma once

#include <cstdint>

#include "ports/zephyr-tn/common-hal/analogio/AnalogOut.h"

extern const qx_obj_type_t analogio_analogout_type;

// Raises: NotImplementedError on this chip.
void common_hal_analogio_analogout_construct(analogio_analogout_obj_t* self, const mcu_pin_obj_t* pin);
void common_hal_analogio_analogout_deinit(analogio_analogout_obj_t* self);
bool common_hal_analogio_analogout_deinited(const analogio_analogout_obj_t* self);
void common_hal_analogio_analogout_set_value(analogio_analogout_obj_t* self, uint16_t value);
