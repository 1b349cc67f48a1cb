// A GATT characteristic: its value lives in the port heap so the host's
// callbacks reach it without the collector's help.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "ports/zephyr-tn/common-hal/_bleio/Service.h"
#include "shared-module/_bleio/Attribute.h"

enum : uint8_t {
    BLEIO_CHAR_PROP_BROADCAST = 1,
    BLEIO_CHAR_PROP_INDICATE = 2,
    BLEIO_CHAR_PROP_NOTIFY = 4,
    BLEIO_CHAR_PROP_READ = 8,
    BLEIO_CHAR_PROP_WRITE = 16,
    BLEIO_CHAR_PROP_WRITE_NO_RESPONSE = 32,
    BLEIO_CHAR_PROP_ALL = 63,
};

struct bleio_characteristic_obj_t {
    qx_obj_base_t base;
    bleio_service_obj_t* service;
    bleio_uuid_obj_t* uuid;
    std::atomic<qx_obj_t> observer;  // a CharacteristicBuffer or PacketBuffer, or None
    uint8_t* current_value;          // port heap, max_length bytes
    std::atomic<size_t> current_value_len;
    size_t current_value_alloc;
    size_t max_length;
    uint16_t def_handle;
    uint16_t handle;  // the value's
    uint8_t props;
    bleio_attribute_security_mode_t read_perm;
    bleio_attribute_security_mode_t write_perm;
    bool fixed_length;
    bool deinited;
    qx_obj_t descriptor_list;  // null for the workflow's static characteristics
    uint16_t user_desc_handle;
    uint16_t cccd_handle;
    uint16_t sccd_handle;
    uint16_t value_attr_index;
    char* user_description;  // port heap, terminated; the description attribute's value
    struct bt_gatt_chrc zephyr_chrc;
    struct bt_uuid_128 zephyr_uuid;
    struct bt_gatt_ccc_managed_user_data zephyr_ccc;
};

// The observer of a characteristic, fed by the host's callbacks.
void bleio_characteristic_set_observer(bleio_characteristic_obj_t* self, qx_obj_t observer);
void bleio_characteristic_clear_observer(bleio_characteristic_obj_t* self);
// Hands received bytes (a write, a notification) to the observer, if any.
void bleio_characteristic_feed_observer(bleio_characteristic_obj_t* self, struct bt_conn* conn, const uint8_t* data,
                                        size_t len);
// A peer wrote the characteristic's CCC (0: unsubscribed).
void bleio_characteristic_ccc_written(bleio_characteristic_obj_t* self, struct bt_conn* conn, uint16_t value);
// True for a local characteristic; for a remote one, whether its service's link is up.
bool bleio_characteristic_link_up(const bleio_characteristic_obj_t* self);
// The live host reference of a remote characteristic's link (the caller drops it), or null.
struct bt_conn* bleio_characteristic_remote_conn(const bleio_characteristic_obj_t* self);
