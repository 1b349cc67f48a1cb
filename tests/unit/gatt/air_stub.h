// The GATT units' air: see air_stub.cpp.
#pragma once

#include <functional>
#include <vector>

#include "sim/rtos/bluetooth/gatt_internal.h"

namespace air {

// Runs `fn` on the air's thread and waits for it.
void on_air(std::function<void()> fn);
// Link `index` (0: peer "central", 1: "other") up with both ATT ends.
bt_conn* connect(int index, uint8_t peer_last_byte, bool bonded = false, uint16_t mtu_wish = 23);
void encrypt(bt_conn* c);
void disconnect(bt_conn* c);
// Holds the air: PDUs queue (and fill the pool) until released.
void hold(bool on);
// Waits until nothing is left to carry.
void settle();
std::vector<tn_bt_ccc_record> bond_of(bt_conn* c);
void reset();

}  // namespace air
