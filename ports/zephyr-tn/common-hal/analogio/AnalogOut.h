// analogio.AnalogOut: the chip has no DAC, so construction always fails;
// the record exists for the API.
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "zephyr/device.h"

struct mcu_pin_obj_t;

struct analogio_analogout_obj_t {
    qx_obj_base_t base;
    const mcu_pin_obj_t* pin;
    const device* dac;  // null when none is held
    uint8_t channel_id;
    uint8_t resolution;
};
