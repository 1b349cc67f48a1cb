// analogio.AnalogIn on one SAADC channel through the RTOS ADC driver.
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "zephyr/device.h"

struct mcu_pin_obj_t;

struct analogio_analogin_obj_t {
    qx_obj_base_t base;
    const mcu_pin_obj_t* pin;
    const device* adc;  // null once de-initialised
    uint8_t channel_id;
    uint8_t resolution;
};
