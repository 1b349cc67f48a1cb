// A GATT descriptor: a local one is kept in its characteristic's list only;
// a remote one reads and writes through its handle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ports/zephyr-tn/common-hal/_bleio/Characteristic.h"

struct bleio_descriptor_obj_t {
    qx_obj_base_t base;
    bleio_uuid_obj_t* uuid;
    uint16_t handle;
    bleio_attribute_security_mode_t read_perm;
    bleio_attribute_security_mode_t write_perm;
    size_t max_length;
    bool fixed_length;
    uint8_t* value;  // collected heap, max_length bytes
    size_t value_length;
    bleio_characteristic_obj_t* characteristic;
    struct bt_uuid_128 zephyr_uuid;
};
