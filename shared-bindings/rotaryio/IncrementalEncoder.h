// rotaryio.IncrementalEncoder: counts a quadrature encoder's detents from its
// two pins' edges.
#pragma once

#include "ports/zephyr-tn/common-hal/rotaryio/IncrementalEncoder.h"

// Joins the Python type to the port's encoder object, whose struct comes from the included port
// header. An object is constructed on two pins, after which its position and divisor can be read
// and written until it is deinitialised. The state update takes both pins as one value: A high
// with B low is 2, both high is 3.
extern const qx_obj_type_t rotaryio_incrementalencoder_type;

void common_hal_rotaryio_incrementalencoder_construct(rotaryio_incrementalencoder_obj_t* self,
                                                      const mcu_pin_obj_t* pin_a, const mcu_pin_obj_t* pin_b);
void common_hal_rotaryio_incrementalencoder_deinit(rotaryio_incrementalencoder_obj_t* self);
bool common_hal_rotaryio_incrementalencoder_deinited(const rotaryio_incrementalencoder_obj_t* self);
qx_int_t common_hal_rotaryio_incrementalencoder_get_position(rotaryio_incrementalencoder_obj_t* self);
void common_hal_rotaryio_incrementalencoder_set_position(rotaryio_incrementalencoder_obj_t* self, qx_int_t position);
qx_int_t common_hal_rotaryio_incrementalencoder_get_divisor(rotaryio_incrementalencoder_obj_t* self);
void common_hal_rotaryio_incrementalencoder_set_divisor(rotaryio_incrementalencoder_obj_t* self, qx_int_t divisor);

// The quadrature state machine: one new 2-bit pin state (A << 1 | B).
void shared_module_softencoder_state_update(rotaryio_incrementalencoder_obj_t* self, uint8_t new_state);

extern const struct qx_obj_module_t rotaryio_module;
