// What the host stand-in's files share. One host lock guards the host's
// state; it is never held while a callback of the firmware runs. Every
// callback runs on the receive work queue (a thread of its own), and the
// controller's reports are moved there before the host acts on them, so the
// host's reactions happen in the order the air produced them.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "sim/rtos/bluetooth/link.h"
#include "sim/rtos/bluetooth/sim_bt.h"
#include "zephyr/bluetooth/bluetooth.h"
#include "zephyr/bluetooth/conn.h"

// The host's record of one link.
struct bt_conn {
    tn_bt_link link;
    int refs;                  // the firmware's references (the host's own is `held`)
    bool held;                 // the host keeps the link (until it is gone and reported)
    bool peer_end_up;          // the peer end has not yet had its link_down
    bt_conn_state state;
    uint16_t latency;
    uint16_t timeout;
    bt_security_t wanted;      // the level a running set_security aims at
    bool securing;             // a set_security waits on the receive work queue
    struct tn_bt_smp* smp;     // the pairing running, or null
};

namespace tn_bt {

extern std::mutex& mu;

// True between bt_enable and a test's reset (the second with `mu` held).
bool enabled();
bool enabled_locked();
// Runs `fn` on the receive work queue once the board clock reaches
// `board_ns` (at once for 0); dropped when the host starts over first.
void rx_at(int64_t board_ns, std::function<void()> fn);
// The board clock in nanoseconds.
int64_t now_ns();

// Every connection callback set: the ones defined at build time, then the
// registered ones.
void foreach_conn_cb(const std::function<void(const bt_conn_cb&)>& fn);
void foreach_auth_info_cb(const std::function<void(const bt_conn_auth_info_cb&)>& fn);

// The board's identity address (the all-zero address before one exists).
bt_addr_le_t identity();
void identity_restore_locked(const bt_addr_le_t& addr);
void identity_reset();
bt_addr_le_t identity_locked();
// Links the host holds, and a link's slot (0 to CONFIG_BT_MAX_CONN - 1), with `mu` held.
int link_count_locked();
int conn_slot_locked(const bt_conn* conn);

// Security (security.cpp).
void smp_receive(bt_conn* conn, const std::vector<uint8_t>& pdu);
void smp_link_down(bt_conn* conn);
void security_encrypted(bt_conn* conn, uint8_t status);
void security_reset();

// Bonds (bonds.cpp).
struct bond {
    bt_addr_le_t addr;
    uint8_t ltk[16];
    uint8_t level;
    std::vector<tn_bt_ccc_record> ccc;
};
// With `mu` held; valid while it is.
const bond* bond_find_locked(const bt_addr_le_t& addr);
// Keeps a new bond (the oldest goes when CONFIG_BT_MAX_PAIRED are kept) and saves.
void bond_add(const bond& b);
void bonds_reset();
// Writes the identity and the bonds to the settings file.
void settings_save_all();

// Per-module resets for a host that starts over (tests).
void adv_reset();
void scan_reset();
void conn_reset();

}  // namespace tn_bt
