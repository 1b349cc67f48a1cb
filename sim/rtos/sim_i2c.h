// The I2C controller driver over the chip's TWIM models, for the board's
// device table: the api every I2C device row points to, its init and deinit,
// and the per-instance data (which TWIM a device is).
#pragma once

#include "zephyr/drivers/i2c.h"

struct tn_i2c_twim_data {
    int twim;  // index of the TWIM model
};

// i2c0 is TWIM0, i2c1 TWIM1.
extern tn_i2c_twim_data tn_i2c_twims[2];
extern const i2c_driver_api tn_i2c_twim_api;
int tn_i2c_twim_init(const device* dev);
int tn_i2c_twim_deinit(const device* dev);
