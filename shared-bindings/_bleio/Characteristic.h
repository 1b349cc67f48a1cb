// _bleio.Characteristic and the port operations behind it.
#pragma once

#include "ports/zephyr-tn/common-hal/_bleio/Characteristic.h"

extern const qx_obj_type_t bleio_characteristic_type;

// Python reads copy at most this much of a value.
inline constexpr size_t BLEIO_VALUE_READ_MAX = 512;

// initial_value: len bytes (at most max_length are kept); user_description: a str or None.
void common_hal_bleio_characteristic_construct(bleio_characteristic_obj_t* self, bleio_service_obj_t* service,
                                               uint16_t handle, bleio_uuid_obj_t* uuid, uint8_t props,
                                               bleio_attribute_security_mode_t read_perm,
                                               bleio_attribute_security_mode_t write_perm, size_t max_length,
                                               bool fixed_length, const uint8_t* initial_value,
                                               size_t initial_value_len, qx_obj_t user_description);
// Bytes copied into buf (at most len).
size_t common_hal_bleio_characteristic_get_value(bleio_characteristic_obj_t* self, uint8_t* buf, size_t len);
void common_hal_bleio_characteristic_set_value(bleio_characteristic_obj_t* self, const uint8_t* data, size_t len);
void common_hal_bleio_characteristic_set_cccd(bleio_characteristic_obj_t* self, bool notify, bool indicate);
void common_hal_bleio_characteristic_deinit(bleio_characteristic_obj_t* self);
bool common_hal_bleio_characteristic_deinited(const bleio_characteristic_obj_t* self);
