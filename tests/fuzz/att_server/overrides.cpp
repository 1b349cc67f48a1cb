// The links' layer as the ATT fuzz target needs it: one link whose sends are
// checked and dropped, a bond store that keeps nothing, and the host's small
// helpers the GATT files call.
#include <cstdlib>

#include "sim/board/air/peer.h"
#include "sim/rtos/bluetooth/gatt_internal.h"
#include "tests/fuzz/att_server/fuzz_link.h"

struct bt_conn {
    int unused;
};

namespace {

bt_conn the_conn;

// Every PDU either end sends must be well formed and fit its MTU: the
// board's is the link's; the peer's end is fed PDUs of its own, so its MTU
// may differ and only the largest one bounds it.
int checked(const uint8_t* pdu, uint16_t len, uint16_t mtu) {
    if (tn_att::check(pdu, len) != tn_att::OK || len > mtu) {
        abort();
    }
    return 0;
}

}  // namespace

tn_bt_link fuzz_link;

void fuzz_link_reset(uint8_t security, bool keys) {
    fuzz_link.conn = &the_conn;
    fuzz_link.handle = 0;
    fuzz_link.remote = {BT_ADDR_LE_RANDOM, {{1, 2, 3, 4, 5, 0xc0}}};
    fuzz_link.peer = nullptr;
    fuzz_link.peer_mtu_wish = 247;
    fuzz_link.security = security;
    fuzz_link.has_keys = keys;
    fuzz_link.bonded = keys;
    fuzz_link.att_mtu = 23;
    fuzz_link.att = nullptr;
    fuzz_link.peer_att = nullptr;
}

tn_bt_link* tn_bt_conn_link(const bt_conn* conn) {
    return conn == &the_conn && fuzz_link.att ? &fuzz_link : nullptr;
}
void tn_bt_link_foreach(const std::function<void(tn_bt_link*)>& fn) {
    fn(&fuzz_link);
}
int tn_bt_link_send_att(tn_bt_link* link, const uint8_t* pdu, uint16_t len) {
    return checked(pdu, len, link->att_mtu);
}
int tn_bt_link_send_att_cb(tn_bt_link* link, const uint8_t* pdu, uint16_t len, tn_bt_sent_fn sent, void* user) {
    int r = checked(pdu, len, link->att_mtu);
    sent(link, user);
    return r;
}
int tn_bt_peer_send_att(tn_bt_link*, const uint8_t* pdu, uint16_t len) {
    return checked(pdu, len, TN_BT_ATT_MTU_MAX);
}
int tn_bt_peer_send_att_cb(tn_bt_link* link, const uint8_t* pdu, uint16_t len, tn_bt_sent_fn sent, void* user) {
    int r = checked(pdu, len, TN_BT_ATT_MTU_MAX);
    sent(link, user);
    return r;
}
void tn_bt_rx_submit(std::function<void()> fn) {
    fn();
}
void tn_bt_peer_submit(std::function<void()> fn) {
    fn();
}
tn_bt_link* tn_peer_link(const std::string&) {
    return fuzz_link.peer_att ? &fuzz_link : nullptr;
}
const char* tn_bt_peer_name(const tn_bt_peer*) {
    return "fuzz";
}
int tn_bt_bond_ccc_store(uint8_t, const bt_addr_le_t*, const tn_bt_ccc_record*, size_t count) {
    return count <= TN_BT_BOND_CCC_MAX ? 0 : -ENOMEM;
}
size_t tn_bt_bond_ccc_load(uint8_t, const bt_addr_le_t*, tn_bt_ccc_record* out, size_t max) {
    // A stored subscription naming any handle at all.
    if (max) {
        out[0] = {13, 1};
    }
    return max ? 1 : 0;
}
const char* bt_get_name(void) {
    return "ZINNWORTH0000";
}
int bt_uuid_cmp(const bt_uuid* a, const bt_uuid* b) {
    return tn_att::uuid_equal(tn_gatt::att_uuid(a), tn_gatt::att_uuid(b)) ? 0 : 1;
}
