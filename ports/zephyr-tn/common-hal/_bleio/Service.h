// A GATT service: local (an attribute array the host serves) or remote (a
// handle range on a peer).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ports/zephyr-tn/common-hal/_bleio/bleio.h"
#include "zephyr/bluetooth/gatt.h"

struct bleio_service_obj_t {
    qx_obj_base_t base;
    bleio_uuid_obj_t* uuid;
    qx_obj_t connection;  // remote: the peer's Connection; local: None
    qx_obj_t characteristic_list;
    uint16_t start_handle;
    uint16_t end_handle;
    bool is_remote;
    bool is_secondary;
    bool registered;
    struct bt_gatt_service zephyr_service;
    struct bt_gatt_attr* attrs;  // port heap
    size_t attr_count;
    size_t attr_capacity;
    struct bt_uuid_128 zephyr_uuid;
    bleio_service_obj_t* next_retained;
};

struct bleio_characteristic_obj_t;

// Appends the characteristic's attributes and registers the service again; OSError on a host error.
void common_hal_bleio_service_add_characteristic(bleio_service_obj_t* self,
                                                 bleio_characteristic_obj_t* characteristic,
                                                 const uint8_t* initial_value, size_t initial_value_len,
                                                 const char* user_description);
