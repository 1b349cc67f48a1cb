/*
 * I2C in software on any two pins, through the DigitalInOut protocol and
 * the microsecond busy-wait. Both lines are open-drain outputs: "release"
 * writes 1 and lets the pull-up (or the target) decide. Every SCL release
 * waits for the line to go high, so a target may stretch the clock, but
 * for no more than `us_timeout` polls of a microsecond (TimeoutError).
 * Results are 0 or a positive errno: EIO for a bus failure or a refused
 * data byte, ENODEV for an address nobody acknowledged.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

struct bitbangio_i2c_obj_t {
    qx_obj_base_t base;
    qx_obj_t scl;  // DigitalInOut objects; scl null once de-initialised
    qx_obj_t sda;
    uint32_t us_delay;    // half a clock period
    uint32_t us_timeout;  // clock-stretch limit
    volatile bool locked;
    bool own_scl;
    bool own_sda;
};

// Raises for a pin that cannot be had, a stretch past the limit while
// sending the first stop, or a stop that cannot be sent (OSError EIO).
void shared_module_bitbangio_i2c_construct(bitbangio_i2c_obj_t* self, qx_obj_t scl, qx_obj_t sda,
                                           uint32_t frequency, uint32_t us_timeout);
bool shared_module_bitbangio_i2c_deinited(const bitbangio_i2c_obj_t* self);
void shared_module_bitbangio_i2c_deinit(bitbangio_i2c_obj_t* self);
bool shared_module_bitbangio_i2c_try_lock(bitbangio_i2c_obj_t* self);
bool shared_module_bitbangio_i2c_has_lock(const bitbangio_i2c_obj_t* self);
void shared_module_bitbangio_i2c_unlock(bitbangio_i2c_obj_t* self);
// Raises OSError EIO when the start or the address byte cannot be sent.
bool shared_module_bitbangio_i2c_probe(bitbangio_i2c_obj_t* self, uint8_t addr);
uint8_t shared_module_bitbangio_i2c_write(bitbangio_i2c_obj_t* self, uint16_t addr, const uint8_t* data, size_t len,
                                          bool stop);
uint8_t shared_module_bitbangio_i2c_read(bitbangio_i2c_obj_t* self, uint16_t addr, uint8_t* data, size_t len);
