// The host stand-in's links as its ATT layer sees them (simulator only).
//
// Each link joins the board's host to one scripted peer over the air. Both
// ends speak ATT over the link's fixed channel: the board's end through
// tn_bt_link_send_att and the tn_bt_att_* hooks, the peer's end through
// tn_bt_peer_send_att and the tn_bt_peer_att_* hooks. A PDU sent from
// either end waits in a bounded transmit pool until the link's next
// connection event, which carries a bounded number of PDUs each way; so a
// sender meets -ENOMEM (pool empty) and -EAGAIN (its link's queue full) for
// real and must retry later.
//
// Threads: board-side hooks and completions run on the host's receive work
// queue, where the GAP callbacks run too; peer-side hooks run on the peers'
// thread. A hook may send from inside itself. The link record lives from
// link_up to just after link_down; fields marked (host) are the host's and
// only read by the ATT layer; fields marked (att) are the ATT layer's.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "zephyr/bluetooth/addr.h"
#include "zephyr/bluetooth/conn.h"

struct tn_bt_peer;  // a scripted peer (sim/board/air)

// Bounds of the transmit side, per end of the air.
inline constexpr int TN_BT_TX_POOL = 10;       // buffers shared by every link of one end
inline constexpr int TN_BT_TX_PER_LINK = 6;    // buffers one link may hold queued
inline constexpr int TN_BT_PDUS_PER_EVENT = 4; // link-layer PDUs per event and direction
// The longest link-layer payload (data length extension): an L2CAP frame of
// an ATT PDU takes ceil((len + 4) / 251) of an event's PDUs.
inline constexpr int TN_BT_LL_PAYLOAD = 251;
// The longest ATT PDU either end sends or takes.
inline constexpr uint16_t TN_BT_ATT_MTU_MAX = 515;

struct tn_bt_link {
    struct bt_conn* conn;               // (host) the board's connection object
    uint16_t handle;                    // (host) connection handle, as in the wire log
    uint8_t role;                       // (host) the board's role, BT_CONN_ROLE_*
    bt_addr_le_t local;                 // (host) the board's identity address
    bt_addr_le_t remote;                // (host) the peer's identity address
    uint16_t interval;                  // (host) connection interval, 1.25 ms units
    tn_bt_peer* peer;                   // (host) the peer at the other end
    uint16_t peer_mtu_wish;             // (host) the ATT MTU the peer asks for and offers
    std::atomic<uint8_t> security;      // (host) bt_security_t of the link now
    std::atomic<bool> has_keys;         // (host) keys exist for the peer (paired, maybe not encrypted yet)
    std::atomic<bool> bonded;           // (host) the keys are stored (a bond)
    std::atomic<uint16_t> att_mtu;      // (att) the ATT MTU both ends use (23 until an exchange)
    void* att;                          // (att) the board end's bearer state
    void* peer_att;                     // (att) the peer end's bearer state
};

// The link of a board-side connection object (null for null).
tn_bt_link* tn_bt_conn_link(const struct bt_conn* conn);
// Calls `fn` for every connected link, in handle order.
void tn_bt_link_foreach(const std::function<void(tn_bt_link*)>& fn);

// When a queued PDU has gone out over the air (on the sending end's thread);
// with a null link when the link ended first and the PDU never went.
using tn_bt_sent_fn = void (*)(tn_bt_link* link, void* user);

// Board end: queues an ATT PDU of at most TN_BT_ATT_MTU_MAX bytes for the
// link's next connection event. 0, -ENOMEM (pool empty), -EAGAIN (the link
// holds TN_BT_TX_PER_LINK), -ENOTCONN (link going or gone), -EMSGSIZE.
int tn_bt_link_send_att(tn_bt_link* link, const uint8_t* pdu, uint16_t len);
int tn_bt_link_send_att_cb(tn_bt_link* link, const uint8_t* pdu, uint16_t len, tn_bt_sent_fn sent, void* user);
// Peer end: the same towards the board.
int tn_bt_peer_send_att(tn_bt_link* link, const uint8_t* pdu, uint16_t len);
int tn_bt_peer_send_att_cb(tn_bt_link* link, const uint8_t* pdu, uint16_t len, tn_bt_sent_fn sent, void* user);

// Runs `fn` on the host's receive work queue (board end) or on the peers'
// thread (peer end), after what is already queued there.
void tn_bt_rx_submit(std::function<void()> fn);
// The same once the board clock reaches `board_ns` (nanoseconds).
void tn_bt_rx_submit_at(int64_t board_ns, std::function<void()> fn);
void tn_bt_peer_submit(std::function<void()> fn);

// The scripted peer's name (the control socket's key for it).
const char* tn_bt_peer_name(const tn_bt_peer* peer);

// Subscriptions of bonded peers, kept with their bond in the settings file:
// the ATT layer stores a peer's CCC values whenever they change while the
// peer is bonded (and all of them when a bond is made) and takes them back
// when a bonded peer's link is encrypted again.
struct tn_bt_ccc_record {
    uint16_t handle;  // the CCC attribute's handle
    uint16_t value;   // BT_GATT_CCC_*
};
inline constexpr size_t TN_BT_BOND_CCC_MAX = 32;
// 0, or -ENOENT when the peer has no bond, -ENOMEM for more than TN_BT_BOND_CCC_MAX.
int tn_bt_bond_ccc_store(uint8_t id, const bt_addr_le_t* peer, const tn_bt_ccc_record* records, size_t count);
// The number of records copied (at most `max`); 0 without a bond.
size_t tn_bt_bond_ccc_load(uint8_t id, const bt_addr_le_t* peer, tn_bt_ccc_record* out, size_t max);

// Hooks the ATT layer implements, board end (on the host's receive work
// queue). link_up comes before the connected callbacks, link_down after the
// link has gone and before the disconnected callbacks; nothing is received
// on a link after its link_down.
void tn_bt_att_link_up(tn_bt_link* link);
void tn_bt_att_link_down(tn_bt_link* link);
void tn_bt_att_receive(tn_bt_link* link, const uint8_t* pdu, uint16_t len);
// The link's security changed (before the security-changed callbacks): a
// bonded peer's stored subscriptions apply from here.
void tn_bt_att_security_changed(tn_bt_link* link);
// A bond was removed: forget that peer's CCC values (every peer's for BT_ADDR_LE_ANY).
void tn_bt_att_bond_deleted(uint8_t id, const bt_addr_le_t* peer);
// The host stand-in starts over (between unit tests; no link is left): drop every record.
void tn_bt_att_reset(void);

// Hooks the ATT layer implements, peer end (on the peers' thread).
void tn_bt_peer_att_link_up(tn_bt_link* link);
void tn_bt_peer_att_link_down(tn_bt_link* link);
void tn_bt_peer_att_receive(tn_bt_link* link, const uint8_t* pdu, uint16_t len);
