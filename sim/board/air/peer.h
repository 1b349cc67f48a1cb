/*
 * Scripted peers on the air, for the control socket and tests: centrals that
 * scan for the board and connect to it, and peripherals that advertise for
 * the board to find and connect to. Each has its own address, IO
 * capabilities, bond store and ATT MTU wish; its GATT side is the ATT
 * layer's (the tn_bt_peer_att_* hooks of sim/rtos/bluetooth/link.h), reached
 * through tn_peer_link. A peer has at most one link, to the board.
 *
 * What a peer sees is kept as a list of events that a test waits on:
 *   adv, scan_rsp (a central heard the board: adv_type, rssi, data)
 *   connected, connect_failed (code: HCI error), disconnected (code: reason)
 *   paired (code 1 when bonded), pair_failed (code: the Pairing Failed
 *   reason sent or received), encrypted, encrypt_failed (code: HCI error)
 *   security_request (the board asked a central to secure the link)
 */
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/rtos/bluetooth/link.h"

enum class tn_peer_pairing {
    accept,  // LE Secure Connections Just Works, bonding
    legacy,  // offers legacy pairing only
    reject,  // answers with Pairing Failed and the reason given
    ignore,  // never answers
};

struct tn_peer_config {
    std::string name;
    bt_addr_le_t addr{BT_ADDR_LE_RANDOM, {{0x01, 0x00, 0x00, 0x00, 0x00, 0xc0}}};
    bool central = true;
    uint8_t io_cap = 0x03;          // NoInputNoOutput
    uint16_t mtu = 247;             // the ATT MTU it asks for
    uint16_t conn_interval = 24;    // 1.25 ms units, for links a central peer makes
    int8_t rssi = -50;              // how the board hears it
    tn_peer_pairing pairing = tn_peer_pairing::accept;
    uint8_t reject_reason = 0x08;
};

struct tn_peer_event {
    int64_t board_ns;
    std::string what;
    int code;
    uint8_t adv_type;
    int8_t rssi;
    std::vector<uint8_t> data;
};

struct tn_peer_bond {
    bt_addr_le_t addr;
    uint8_t key[16];
};

// Fault injection; every field 0 (or false) is off.
struct tn_peer_faults {
    bool refuse_connection = false;  // a peripheral never answers the board's connect
    int drop_after_pdus = 0;         // the link is lost after this many PDUs from the board
    int64_t delay_completions_ns = 0;// the board hears of its PDUs' sending this much later
    bool host_runs_ahead = false;    // a new link's host end comes up, and sends, before the air has its record
};

// 0, -EEXIST for a name in use, -EINVAL for an empty one.
int tn_peer_add(const tn_peer_config& config);
// Every call below: -ENOENT for an unknown peer.
int tn_peer_remove(const std::string& name);
int tn_peer_set_pairing(const std::string& name, tn_peer_pairing mode, uint8_t reason);
int tn_peer_set_faults(const std::string& name, const tn_peer_faults& faults);
// Peripheral: advertises `ad` (and answers scans with `sd`) every `interval`
// (0.625 ms units) until stopped; -EINVAL for a central.
int tn_peer_advertise(const std::string& name, bool on, const std::vector<uint8_t>& ad,
                      const std::vector<uint8_t>& sd, bool connectable, uint16_t interval);
// Central: hears the board's advertising (active: also its scan responses).
int tn_peer_scan(const std::string& name, bool on, bool active);
// Central: connects at the board's next connectable advertising event.
int tn_peer_connect(const std::string& name);
// Ends the link with `reason` (-ENOTCONN without one).
int tn_peer_disconnect(const std::string& name, uint8_t reason);
// The link is lost (the peer goes out of range): the board notices at its
// supervision time-out.
int tn_peer_drop(const std::string& name);
// Pairs (a central sends Pairing Request, a peripheral Security Request), or
// with a bond for the board encrypts with it.
int tn_peer_pair(const std::string& name);
int tn_peer_encrypt(const std::string& name);
// The events since the last clear.
std::vector<tn_peer_event> tn_peer_events(const std::string& name, bool clear);
std::vector<tn_peer_bond> tn_peer_bonds(const std::string& name);
int tn_peer_add_bond(const std::string& name, const tn_peer_bond& bond);
int tn_peer_forget_bonds(const std::string& name);
// The peer's link (null without one): the ATT layer's peer end and tests use it.
tn_bt_link* tn_peer_link(const std::string& name);

// Holds `buffers` of the board's transmit pool as if in use (0 lets go).
void tn_air_hold_board_pool(int buffers);
// What a link's connection events carried from the board, for benches:
// events are counted from the link's first, -1 before any value came.
struct tn_air_link_counts {
    int64_t events = 0;             // connection events so far
    int64_t values = 0;             // notifications and indications carried to the peer
    int64_t first_value_event = -1; // the event that carried the first of them
    int64_t last_value_event = -1;  // and the last
};
// The counts of the peer's link; false without one.
bool tn_peer_link_counts(const std::string& name, tn_air_link_counts* out);
// The board's transmit buffers in use now, and links up now.
int tn_air_board_pool_used();
int tn_air_links();
// The most PDUs one connection event carried one way since the air started.
int tn_air_most_pdus_in_an_event();
// Since the air started: notifications and indications the board sent
// longer than their link's ATT MTU - 3, and advertising or scan response
// data the board advertised over 31 bytes (the host must refuse both).
int tn_air_oversized_notifications();
int tn_air_oversized_adv_sets();
// Waits until `ready()` (checked whenever the air changes, with no lock
// held) or `board_ms` of board time passed; returns ready().
bool tn_air_wait(const std::function<bool()>& ready, int64_t board_ms);
// Whether some event `what` (with `code`, unless -1) is among the peer's.
bool tn_peer_saw(const std::string& name, const std::string& what, int code = -1);
