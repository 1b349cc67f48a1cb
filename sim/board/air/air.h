/*
 * The air around the board: its radio's link layer (the controller below the
 * host stand-in in sim/rtos/bluetooth) and the scripted peers, in board time.
 *
 * One thread runs the air. Advertisers (the board, peer peripherals) send an
 * advertising event every interval; scanners (the board, peer centrals) hear
 * the events that fall in their scan windows and ask connectable ones to
 * connect. A link has a connection event every interval, which carries at
 * most TN_BT_PDUS_PER_EVENT link-layer PDUs each way from the ends' queues
 * (sim/rtos/bluetooth/link.h). The controller reports to the host from the
 * air thread (tn_bt_ctrl_* below); the host moves those reports onto its
 * receive work queue. The board's side of the traffic is written to a
 * btsnoop log (btsnoop.h) when one is open.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "sim/rtos/bluetooth/link.h"
#include "zephyr/bluetooth/addr.h"

// The controller as the host drives it. Times are in the units the HCI uses.
struct tn_air_adv_params {
    bool connectable = false;
    bool scannable = false;
    uint16_t interval = 0x00a0;  // 0.625 ms units
    int8_t tx_power = 0;         // dBm
};
void tn_air_adv_start(const bt_addr_le_t& own, const tn_air_adv_params& params, const std::vector<uint8_t>& ad,
                      const std::vector<uint8_t>& sd);
void tn_air_adv_stop();
void tn_air_set_tx_power(int8_t dbm);

struct tn_air_scan_params {
    bool active = false;
    uint16_t interval = 0x0060;  // 0.625 ms units
    uint16_t window = 0x0030;
    uint16_t timeout = 0;        // 10 ms units, 0 for none
};
void tn_air_scan_start(const tn_air_scan_params& params);
void tn_air_scan_stop();

// Initiates a link to `peer` as central; timeout in 10 ms units. The outcome
// comes as tn_bt_ctrl_conn_complete.
void tn_air_connect(const bt_addr_le_t& own, const bt_addr_le_t& peer, uint16_t scan_interval, uint16_t timeout,
                    uint16_t conn_interval);
void tn_air_connect_cancel();
// Ends a link from the board's side with `reason`; tn_bt_ctrl_disconnected follows.
void tn_air_disconnect(uint16_t handle, uint8_t reason);
// Queues an L2CAP frame (ATT, security manager) on a link from the board's end.
int tn_air_send(tn_bt_link* link, uint16_t cid, const uint8_t* data, uint16_t len, tn_bt_sent_fn sent, void* user);
// The board starts encryption with the key it keeps for the peer; the
// outcome comes as tn_bt_ctrl_encrypted.
void tn_air_encrypt(uint16_t handle, const uint8_t key[16]);
// Forgets every advertiser, scanner, link and peer (between unit tests).
void tn_air_reset();

// L2CAP fixed channels.
inline constexpr uint16_t TN_BT_CID_ATT = 0x0004;
inline constexpr uint16_t TN_BT_CID_SMP = 0x0006;

// What the controller reports, implemented by the host (called on the air thread).
void tn_bt_ctrl_adv_report(const bt_addr_le_t& addr, int8_t rssi, uint8_t adv_type, const std::vector<uint8_t>& data);
void tn_bt_ctrl_scan_timeout();
// A link came up (status 0; the host makes its record and gives it back
// through `link`) or could not be made (status an HCI error, for the board's
// own connect only).
tn_bt_link* tn_bt_ctrl_conn_complete(uint8_t status, uint16_t handle, uint8_t role, const bt_addr_le_t& peer,
                                     uint16_t interval, tn_bt_peer* from, uint16_t peer_mtu_wish);
// The board's connectable advertisement ended with a link.
void tn_bt_ctrl_adv_ended();
void tn_bt_ctrl_disconnected(tn_bt_link* link, uint8_t reason);
// The peer's end has had its link_down: the air holds the link no longer.
void tn_bt_ctrl_peer_end_released(tn_bt_link* link);
void tn_bt_ctrl_receive(tn_bt_link* link, uint16_t cid, const std::vector<uint8_t>& data);
// Encryption started (status 0) or failed (an HCI error), whichever end began it.
void tn_bt_ctrl_encrypted(tn_bt_link* link, uint8_t status);
// A peer central starts encryption: the key the host keeps for it, false for none.
bool tn_bt_ctrl_ltk_request(tn_bt_link* link, uint8_t key[16]);
