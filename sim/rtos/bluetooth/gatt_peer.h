// The scripted peers' GATT side: each peer's end of a link has an ATT client
// (its procedures run one at a time, driven from tests and the control
// socket) and a server over the peer's own attribute table, if it was given
// one. Notifications and indications the board sends are kept per peer in
// the order they came until a caller takes them.
//
// Peers are named as the air names them. Every call here may come from any
// thread: the work runs on the peers' thread and the caller waits for its
// completion (or for `wait_ms` of real time, a bound that only a lost link
// layer reaches).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/rtos/bluetooth/att_client.h"
#include "sim/rtos/bluetooth/att_table.h"

namespace tn_gatt_peer {

struct request {
    tn_att::procedure proc = tn_att::procedure::none;
    uint16_t start = 1;
    uint16_t end = 0xFFFF;
    bool filtered = false;
    tn_att::uuid filter{};
    uint16_t handle = 0;
    std::vector<uint8_t> data;  // a write's value
};

struct outcome {
    int err = 0;         // -ENOTCONN (no link), -EBUSY, -ETIMEDOUT, or 0 when the procedure ran
    uint8_t status = 0;  // its ATT status
    uint16_t error_handle = 0;
    std::vector<tn_att::discovered> found;
    std::vector<uint8_t> value;
    uint16_t mtu = 0;  // the link's ATT MTU afterwards
};

struct value_event {
    uint8_t op;  // tn_att::NOTIFY or tn_att::INDICATE
    uint16_t handle;
    std::vector<uint8_t> value;
};

constexpr int WAIT_MS = 60000;

// Gives a peer a database to serve from its next link on (null: none).
void set_table(const std::string& peer, std::shared_ptr<tn_att::table> table);
// Runs one client procedure on the peer's link. The MTU exchange offers the
// link's MTU wish.
outcome run(const std::string& peer, const request& r, int wait_ms = WAIT_MS);
// A write command: 0, or the link layer's error (-ENOMEM, -EAGAIN: try again).
int write_command(const std::string& peer, uint16_t handle, const std::vector<uint8_t>& value,
                  int wait_ms = WAIT_MS);
// Any PDU at all, as a misbehaving peer would send it (oversized writes).
int send_raw(const std::string& peer, const std::vector<uint8_t>& pdu, int wait_ms = WAIT_MS);
// Waits until at least `count` values have come (or `wait_ms`), then takes
// every value that came, oldest first.
std::vector<value_event> take_values(const std::string& peer, size_t count = 0, int wait_ms = WAIT_MS);
// The writes the peer's server took for `handle`, oldest first.
std::vector<std::vector<uint8_t>> writes_to(const std::string& peer, uint16_t handle, int wait_ms = WAIT_MS);

}  // namespace tn_gatt_peer
