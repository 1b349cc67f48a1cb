/*
 * The I2C controller bus over an RTOS I2C device: busio.I2C, the board's
 * I2C singleton and the I2C display bus share it. A bus made by the
 * constructor takes its device from the pin broker (`dynamic`) and gives it
 * back on deinit; one built on a fixed device keeps it. Each call is one
 * RTOS transfer.
 */
#pragma once

#include "py/obj.h"
#include "zephyr/device.h"
#include "zephyr/kernel.h"

struct mcu_pin_obj_t;

struct busio_i2c_obj_t {
    qx_obj_base_t base;
    const device* i2c_device;  // null once de-initialised
    const mcu_pin_obj_t* sda;
    const mcu_pin_obj_t* scl;
    k_mutex mutex;  // the bus lock; recursive, so it nests within one thread
    bool has_lock;
    bool dynamic;
};
