// The port's side of connections: what the adapter calls on the slots.
#pragma once

#include "ports/zephyr-tn/common-hal/_bleio/bleio.h"

// That link's slot, else the first free one (which takes a host reference); null when all are used.
bleio_connection_internal_t* bleio_connection_track(struct bt_conn* conn);
// Empties every slot, dropping its host reference.
void bleio_connection_reset_all();
void bleio_connection_reset_pairing_all();
void bleio_connection_register_auth_callbacks();

// The adapter's side of the connected callback.
bool bleio_adapter_advertising_was_internal();
// A connectable advertisement ends with the connection it led to.
void bleio_adapter_connection_made();
