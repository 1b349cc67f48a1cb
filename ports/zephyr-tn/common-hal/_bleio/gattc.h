// The GATT client: synchronous reads and writes of a peer's handles, and
// the subscriptions set_cccd makes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ports/zephyr-tn/common-hal/_bleio/bleio.h"

struct bleio_characteristic_obj_t;

// Over the slot's link (none: ConnectionError). Bytes copied: the first response only, at most len.
size_t bleio_gattc_read_sync(const bleio_connection_internal_t* slot, uint16_t handle, uint8_t* buffer,
                             size_t length);
void bleio_gattc_write_sync(const bleio_connection_internal_t* slot, uint16_t handle, const uint8_t* data,
                            size_t length);
// Raises for a non-zero ATT status (ConnectionError once the link is gone).
void bleio_gattc_check_status(const struct bt_conn* conn, uint8_t status);
// Subscribes to notifications (ccc_value 1) or indications (2) of a remote characteristic.
void bleio_gattc_subscribe(bleio_characteristic_obj_t* characteristic, struct bt_conn* conn, uint16_t ccc_value);
// Program end: every subscription ends and its record is freed.
void bleio_gattc_reset();
// Characteristics with a live subscription stay alive.
void bleio_gattc_gc_collect();
