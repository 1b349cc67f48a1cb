// What the GATT files of the host stand-in share: the lock over the database
// and every link's ATT state, the board end's bearer per link, UUID forms, and
// the database as the ATT server sees it.
//
// The GATT lock (recursive) is held across calls into the links' layer and
// across the firmware's callbacks: those only copy and flag, never wait on
// another thread, and may start the next procedure from inside.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "sim/rtos/bluetooth/att_client.h"
#include "sim/rtos/bluetooth/att_server.h"
#include "sim/rtos/bluetooth/link.h"
#include "zephyr/bluetooth/gatt.h"
#include "zephyr/kernel.h"

namespace tn_gatt {

std::recursive_mutex& lock();

// PDUs waiting for room in the transmit pool, oldest first.
using outbox = std::deque<std::vector<uint8_t>>;
using link_send_fn = int (*)(tn_bt_link* link, const uint8_t* pdu, uint16_t len);
// Sends what waits; false when the pool is full and the rest must be tried
// again later. A PDU the link refuses for any other reason is dropped.
bool outbox_flush(outbox* box, tn_bt_link* link, link_send_fn send);
// Runs `fn` on the system work queue about a millisecond from now.
void retry_soon(k_work_delayable* work, bool* ready, k_work_handler_t fn);

// The board end of one link's ATT bearer.
struct bearer {
    tn_bt_link* link;
    tn_att::server server;
    tn_att::client client;
    bool mtu_exchanged;
    // Client procedures behind the one in flight, started in order.
    std::deque<std::function<void()>> waiting;
    // The firmware's handlers of the procedure in flight.
    std::function<bool(const tn_att::discovered&)> found;
    std::function<bool(const uint8_t*, size_t, uint16_t)> data;
    std::function<void(tn_att::error, uint16_t)> done;
    std::vector<bt_gatt_subscribe_params*> subscriptions;
    outbox backlog;
};

// Calls `fn` for every link's bearer.
void for_each_bearer(const std::function<void(bearer*)>& fn);
// Sends a notification or write command now (no retry: the caller retries
// on -ENOMEM and -EAGAIN); `func` runs once it went out over the air.
int send_now(bearer* b, const uint8_t* pdu, size_t len, bt_gatt_complete_func_t func, void* user_data);
// The link's bearer, or null when the link is not (or no longer) up.
bearer* bearer_of(bt_conn* conn);
// Sends a PDU on the bearer, keeping it for later when the pool is full.
void send(bearer* b, const uint8_t* pdu, size_t len);
// Runs or queues a client procedure set up by `setup` (which fills
// b->client and the handlers, then the PDU is sent).
void run_procedure(bearer* b, std::function<void()> setup);
// Keeps the link's MTU and both ends of the bearer in step.
void set_mtu(bearer* b, uint16_t mtu);

tn_att::uuid att_uuid(const bt_uuid* u);
// Holds any UUID in the host's form.
struct host_uuid {
    union {
        bt_uuid uuid;
        bt_uuid_16 u16;
        bt_uuid_128 u128;
    };
};
host_uuid to_host(const tn_att::uuid& u);

// The database (built-in services and the registered ones) for the server.
const tn_att::database* database();
void ensure_builtin();
bt_gatt_attr* find_attr(uint16_t handle);
// The managed CCC attribute of the characteristic `attr` belongs to.
const bt_gatt_attr* ccc_of(const bt_gatt_attr* attr);
// A peer's value in a managed CCC (0 when none).
uint16_t ccc_value(const bt_gatt_attr* ccc, const bt_addr_le_t* peer);
// Clears every CCC value of `peer` (every peer for BT_ADDR_LE_ANY).
void ccc_forget(const bt_addr_le_t* peer);
// A bonded link's stored subscriptions applied as the peer's own writes.
void ccc_restore(bt_conn* conn, tn_bt_link* link);
// Stores the subscriptions of a bonded link's peer with its bond.
void ccc_store(tn_bt_link* link);
void forget_services();

// The count of notifications refused for being longer than MTU - 3 (an
// invariant of the firmware: it must never try one).
extern std::atomic<unsigned> oversized_notifications;

}  // namespace tn_gatt
