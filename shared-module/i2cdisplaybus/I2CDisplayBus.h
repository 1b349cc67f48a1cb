/*
 * I2CDisplayBus: a display controller at one I2C address. Every transfer
 * is a write with stop: command bytes each behind a 0x80 control byte,
 * data behind one 0x40. Long transfers go out in bounded pieces, each a
 * write of its own that a controller reads as a continuation. The record
 * lives in the display bus slot with its reset pin inline.
 */
#pragma once

#include <cstdint>

#include "ports/zephyr-tn/common-hal/busio/I2C.h"
#include "py/obj.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-module/displayio/bus_core.h"

struct i2cdisplaybus_i2cdisplaybus_obj_t {
    qx_obj_base_t base;
    busio_i2c_obj_t* bus;
    busio_i2c_obj_t inline_bus;
    digitalio_digitalinout_obj_t reset;  // type None: no reset pin
    uint16_t address;
};
