// What the air's files share: one lock over the air and its peers, never
// held while the host, the ATT layer or a peer hook runs. Work that must run
// without it is collected while it is held and run after (`after`), in order.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/board/air/peer.h"
#include "sim/rtos/bluetooth/smp.h"

namespace tn_air {

extern std::mutex& mu;
extern std::condition_variable& changed;

struct frame {
    uint16_t cid;
    std::vector<uint8_t> data;
    tn_bt_sent_fn sent;
    void* user;
};

struct link_state;

}  // namespace tn_air

struct tn_bt_peer {
    tn_peer_config config;
    tn_peer_faults faults;
    bool removed = false;
    // Peripheral.
    bool advertising = false;
    bool adv_connectable = false;
    uint16_t adv_interval = 160;
    int64_t next_adv = 0;
    std::vector<uint8_t> ad, sd;
    // Central.
    bool scanning = false;
    bool scan_active = false;
    bool want_connect = false;
    // Link and security.
    tn_air::link_state* link = nullptr;
    int pool_used = 0;
    bool pairing_on = false;
    tn_smp::pairing pairing{};
    bool has_new_key = false;  // `pairing.key` is a finished pairing's
    bool new_key_bonds = false;
    std::vector<tn_peer_bond> bonds;
    std::vector<tn_peer_event> events;
};

namespace tn_air {

struct link_state {
    uint16_t handle;
    tn_bt_link* host = nullptr;   // null until the host has its record
    tn_bt_peer* peer;
    uint8_t board_role;
    int64_t interval_ns;
    int64_t supervision_ns;
    int64_t next_event;
    std::deque<frame> to_peer, to_board;
    bool closing = false;         // ends at the next event
    uint8_t board_reason = 0;     // what the board hears when it ends
    uint8_t peer_reason = 0;      // what the peer hears
    int64_t lost_at = -1;         // dropped: the board notices then
    bool encrypt = false;         // an encryption starts at the next event
    bool encrypt_by_board = false;
    uint8_t key[16];
    int pdus_to_peer = 0;
    tn_air_link_counts counts;
};

using after_list = std::vector<std::function<void()>>;

void event(tn_bt_peer* p, const std::string& what, int code, std::vector<uint8_t> data = {}, uint8_t adv_type = 0,
           int8_t rssi = 0);
tn_bt_peer* find_peer(const std::string& name);
// Queues a frame from the peer's end (with `mu` held).
int peer_send_locked(tn_bt_peer* p, uint16_t cid, const std::vector<uint8_t>& data);
// A peer takes a security manager PDU from the board (with `mu` held).
void peer_smp_receive(tn_bt_peer* p, const std::vector<uint8_t>& pdu);
// The key a peer holds for the board, false without one (with `mu` held).
bool peer_key(tn_bt_peer* p, const bt_addr_le_t& board, uint8_t key[16]);
// Encryption started on a peer's link (with `mu` held).
void peer_encrypted(tn_bt_peer* p, const bt_addr_le_t& board, bool ok);
void request_end(link_state* l, uint8_t board_reason, uint8_t peer_reason);
void start_encryption(link_state* l, const uint8_t key[16], bool by_board);
bt_addr_le_t board_address();
void wake();
void peers_reset();
std::vector<std::unique_ptr<tn_bt_peer>>& peers();

}  // namespace tn_air
