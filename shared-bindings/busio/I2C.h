// busio.I2C: the type and the port layer it calls. Transfers answer 0 or a
// negative errno (-EIO, -EBUSY, -EOPNOTSUPP).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ports/zephyr-tn/common-hal/busio/I2C.h"

extern const qx_obj_type_t busio_i2c_type;

// Raises for the broker's refusals and the device's failures, leaving no claim.
void common_hal_busio_i2c_construct(busio_i2c_obj_t* self, const mcu_pin_obj_t* scl, const mcu_pin_obj_t* sda,
                                    uint32_t frequency, uint32_t timeout);
void common_hal_busio_i2c_construct_from_device(busio_i2c_obj_t* self, const device* dev);
bool common_hal_busio_i2c_deinited(const busio_i2c_obj_t* self);
void common_hal_busio_i2c_deinit(busio_i2c_obj_t* self);
void common_hal_busio_i2c_mark_deinit(busio_i2c_obj_t* self);
bool common_hal_busio_i2c_try_lock(busio_i2c_obj_t* self);
bool common_hal_busio_i2c_has_lock(const busio_i2c_obj_t* self);
void common_hal_busio_i2c_unlock(busio_i2c_obj_t* self);
bool common_hal_busio_i2c_probe(busio_i2c_obj_t* self, uint8_t addr);
int common_hal_busio_i2c_write(busio_i2c_obj_t* self, uint16_t addr, const uint8_t* data, size_t len);
int common_hal_busio_i2c_read(busio_i2c_obj_t* self, uint16_t addr, uint8_t* data, size_t len);
int common_hal_busio_i2c_write_read(busio_i2c_obj_t* self, uint16_t addr, const uint8_t* out, size_t out_len,
                                    uint8_t* in, size_t in_len);
