// _bleio.Descriptor and the port operations behind it.
#pragma once

#include "ports/zephyr-tn/common-hal/_bleio/Descriptor.h"

// Declares the descriptor type and the port calls that construct one and move its value in and
// out.
extern const qx_obj_type_t bleio_descriptor_type;

// initial_value null: len zero bytes.
void common_hal_bleio_descriptor_construct(bleio_descriptor_obj_t* self, bleio_characteristic_obj_t* characteristic,
                                           bleio_uuid_obj_t* uuid, bleio_attribute_security_mode_t read_perm,
                                           bleio_attribute_security_mode_t write_perm, size_t max_length,
                                           bool fixed_length, const uint8_t* initial_value, size_t len);
// The result becomes the length of a bytearray made from buf, so it must not exceed len.
size_t common_hal_bleio_descriptor_get_value(bleio_descriptor_obj_t* self, uint8_t* buf, size_t len);
// data belongs to the caller's Python object.
void common_hal_bleio_descriptor_set_value(bleio_descriptor_obj_t* self, const uint8_t* data, size_t len);
