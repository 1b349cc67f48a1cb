/*
 * I2CDevice: one device address on any object with the I2C bus methods,
 * reached only through Python calls, so busio, bitbangio and Python buses
 * serve alike. It holds no hardware and has no finaliser.
 */
#pragma once

#include <cstdint>

#include "py/obj.h"

struct brindlex_bus_device_i2cdevice_obj_t {
    qx_obj_base_t base;
    qx_obj_t i2c;
    uint8_t device_address;
};

// With `probe`, raises ValueError when nothing answers; the bus is unlocked
// again whatever the probe does.
void common_hal_brindlex_bus_device_i2cdevice_construct(brindlex_bus_device_i2cdevice_obj_t* self, qx_obj_t i2c,
                                                        uint8_t device_address, bool probe);
// Calls try_lock until it answers true, running background work between tries
// (a pending Ctrl-C or reload ends the wait).
void common_hal_brindlex_bus_device_i2cdevice_lock(brindlex_bus_device_i2cdevice_obj_t* self);
void common_hal_brindlex_bus_device_i2cdevice_unlock(brindlex_bus_device_i2cdevice_obj_t* self);
