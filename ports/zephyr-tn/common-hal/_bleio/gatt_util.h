// Small pieces the GATT files share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ports/zephyr-tn/common-hal/_bleio/bleio.h"
#include "zephyr/bluetooth/uuid.h"

// The UUID in the host's form.
void bleio_uuid_to_zephyr(const bleio_uuid_obj_t* uuid, struct bt_uuid_128* out);
// Port-heap memory, zeroed; MemoryError when there is none.
void* bleio_port_alloc_zero(size_t size);
// A new 16-bit UUID object.
bleio_uuid_obj_t* bleio_uuid_new16(uint16_t value);
// Whether a host link is connected now.
bool bleio_conn_is_connected(const struct bt_conn* conn);
