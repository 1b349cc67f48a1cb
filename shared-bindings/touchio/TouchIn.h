// touchio.TouchIn: a capacitive touch pad on one pin with a large outside
// pull resistor, sensed by how long the pad keeps its charge.
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "shared-bindings/digitalio/enums.h"
#include "shared-bindings/microcontroller/Pin.h"

struct touchio_touchin_obj_t {
    qx_obj_base_t base;
    qx_obj_t digitalinout;  // None once de-initialised
    digitalio_pull_t pull;
    uint16_t threshold;
};

extern const qx_obj_type_t touchio_touchin_type;

void common_hal_touchio_touchin_construct(touchio_touchin_obj_t* self, qx_obj_t pin, digitalio_pull_t pull);
void common_hal_touchio_touchin_deinit(touchio_touchin_obj_t* self);
bool common_hal_touchio_touchin_deinited(const touchio_touchin_obj_t* self);
bool common_hal_touchio_touchin_get_value(touchio_touchin_obj_t* self);
uint16_t common_hal_touchio_touchin_get_raw_value(touchio_touchin_obj_t* self);
uint16_t common_hal_touchio_touchin_get_threshold(touchio_touchin_obj_t* self);
void common_hal_touchio_touchin_set_threshold(touchio_touchin_obj_t* self, uint16_t threshold);

extern const struct qx_obj_module_t touchio_module;
