// Links in both roles. The host keeps a link record from the link's start
// (or the board's connect request) until the link is gone, reported, and
// released by both the firmware (its references back to zero) and the
// peer's end of the air. Every report of the controller is handled on the
// receive work queue in the order the air made it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "sim/board/air/air.h"
#include "sim/rtos/bluetooth/host_internal.h"
#include "zephyr/bluetooth/att.h"

namespace tn_bt {
namespace {

// Guarded by `mu`. A record keeps its slot until maybe_free deletes it, so a link that is gone but
// still referenced by the firmware uses up one of the CONFIG_BT_MAX_CONN places.
bt_conn* slots[CONFIG_BT_MAX_CONN];
bt_conn* initiating;  // the board's connect request waiting for its link

int free_slot() {
    for (int i = 0; i < CONFIG_BT_MAX_CONN; i++) {
        if (!slots[i]) {
            return i;
        }
    }
    return -1;
}

// Returns -1 for a record that is in no slot.
int slot_of(const bt_conn* conn) {
    for (int i = 0; i < CONFIG_BT_MAX_CONN; i++) {
        if (slots[i] == conn) {
            return i;
        }
    }
    return -1;
}

// Needs `mu` held and a free slot from free_slot. `held` is the host's own claim on the record,
// separate from `refs`; link_gone or initiate_failed gives it up.
bt_conn* new_conn(int slot, uint8_t role, const bt_addr_le_t& peer) {
    auto* conn = new bt_conn{};
    conn->link.conn = conn;
    conn->held = true;
    conn->state = BT_CONN_STATE_CONNECTING;
    conn->link.role = role;
    conn->link.remote = peer;
    conn->link.local = identity_locked();
    conn->link.security = BT_SECURITY_L1;
    conn->link.att_mtu = BT_ATT_DEFAULT_LE_MTU;
    slots[slot] = conn;
    return conn;
}

// With `mu` held: frees a record nobody holds any longer.
void maybe_free(bt_conn* conn) {
    // Three claims keep a record alive: the firmware's references, the host's hold and the peer's
    // end of the air. They can end in any order, so each place that drops one calls this, and the
    // last one deletes. A disconnected link with `refs` at 1 therefore stays until bt_conn_unref.
    if (conn->refs > 0 || conn->held || conn->peer_end_up) {
        return;
    }
    int slot = slot_of(conn);
    if (slot >= 0) {
        slots[slot] = nullptr;
    }
    delete conn;
}

void report_connected(bt_conn* conn, uint8_t err) {
    foreach_conn_cb([&](const bt_conn_cb& cb) {
        if (cb.connected) {
            cb.connected(conn, err);
        }
    });
}

// The board's connect request failed: the link never came up.
void initiate_failed(uint8_t status) {
    bt_conn* conn;
    {
        std::lock_guard<std::mutex> g(mu);
        conn = initiating;
        initiating = nullptr;
        // No request is pending any more, so there is nobody to report the failure to.
        if (!conn) {
            return;
        }
        conn->state = BT_CONN_STATE_DISCONNECTED;
    }
    // The callbacks run without `mu`, so they can call back into the host. `held` is dropped only
    // afterwards: a callback may release the firmware's last reference, and the record must
    // outlive the loop.
    report_connected(conn, status);
    std::lock_guard<std::mutex> g(mu);
    conn->held = false;
    maybe_free(conn);
}

// The link counts as connected only once its ATT bearer is up, so a program
// that sees it connected can discover at once.
void link_up(bt_conn* conn) {
    tn_bt_att_link_up(&conn->link);
    {
        std::lock_guard<std::mutex> g(mu);
        // From here on tn_bt_ctrl_receive lets packets through and tn_bt_link_foreach includes the
        // link.
        conn->state = BT_CONN_STATE_CONNECTED;
    }
    report_connected(conn, 0);
}

// The state changes first, so the callbacks already see the link as disconnected. SMP and ATT are
// shut down before the application is told, and the host's hold goes last because all of these
// steps still use the record.
void link_gone(bt_conn* conn, uint8_t reason) {
    {
        std::lock_guard<std::mutex> g(mu);
        conn->state = BT_CONN_STATE_DISCONNECTED;
    }
    smp_link_down(conn);
    tn_bt_att_link_down(&conn->link);
    foreach_conn_cb([&](const bt_conn_cb& cb) {
        if (cb.disconnected) {
            cb.disconnected(conn, reason);
        }
    });
    std::lock_guard<std::mutex> g(mu);
    conn->held = false;
    maybe_free(conn);
}

}  // namespace

int conn_slot_locked(const bt_conn* conn) {
    return slot_of(conn);
}

int link_count_locked() {
    int n = 0;
    for (bt_conn* c : slots) {
        // Counts a pending connect request and a link being disconnected as well as connected
        // ones. A record that only leftover references keep alive is not counted.
        n += c && c->held && c->state != BT_CONN_STATE_DISCONNECTED;
    }
    return n;
}

// Deletes the records whatever claims remain on them, so no bt_conn pointer or queued work from
// before may be used afterwards. `initiating` needs only clearing, since its record also sits in a
// slot.
void conn_reset() {
    std::lock_guard<std::mutex> g(mu);
    for (bt_conn*& c : slots) {
        delete c;
        c = nullptr;
    }
    initiating = nullptr;
}

}  // namespace tn_bt

using namespace tn_bt;

// The record is prepared at once and returned to the caller, but the application hears of the link
// only when link_up runs on the receive queue. Null means that the attempt failed or that no
// record could be had for the link.
tn_bt_link* tn_bt_ctrl_conn_complete(uint8_t status, uint16_t handle, uint8_t role, const bt_addr_le_t& peer,
                                     uint16_t interval, tn_bt_peer* from, uint16_t peer_mtu_wish) {
    if (status != 0) {
        tn_bt_rx_submit([status] { initiate_failed(status); });
        return nullptr;
    }
    bt_conn* conn;
    {
        std::lock_guard<std::mutex> g(mu);
        if (role == BT_CONN_ROLE_CENTRAL) {
            // As central the link takes over the record bt_conn_le_create already handed to the
            // firmware. Clearing `initiating` lets the next connect request start.
            conn = initiating;
            initiating = nullptr;
        } else {
            int slot = free_slot();
            // As peripheral there is no record yet, and with every slot taken the link is turned
            // away.
            conn = slot < 0 ? nullptr : new_conn(slot, role, peer);
        }
        if (!conn) {
            return nullptr;
        }
        conn->link.handle = handle;
        conn->link.interval = interval;
        conn->link.peer = from;
        conn->link.peer_mtu_wish = peer_mtu_wish;
        // Set before the record is handed out, so it cannot be freed until
        // tn_bt_ctrl_peer_end_released, even if the link goes down and the firmware lets go first.
        conn->peer_end_up = true;
    }
    tn_bt_rx_submit([conn] { link_up(conn); });
    return &conn->link;
}

// Only queues the work, so packets queued before the disconnection are still handled before
// link_gone runs.
void tn_bt_ctrl_disconnected(tn_bt_link* link, uint8_t reason) {
    bt_conn* conn = link->conn;
    tn_bt_rx_submit([conn, reason] { link_gone(conn, reason); });
}

void tn_bt_ctrl_peer_end_released(tn_bt_link* link) {
    bt_conn* conn = link->conn;
    // Going through the same queue lets work queued earlier for this record finish before it can
    // be freed.
    tn_bt_rx_submit([conn] {
        std::lock_guard<std::mutex> g(mu);
        conn->peer_end_up = false;
        maybe_free(conn);
    });
}

void tn_bt_ctrl_receive(tn_bt_link* link, uint16_t cid, const std::vector<uint8_t>& data) {
    bt_conn* conn = link->conn;
    // The bytes are copied into the work item, because the caller's buffer need not last until it
    // runs.
    tn_bt_rx_submit([conn, cid, data] {
        {
            std::lock_guard<std::mutex> g(mu);
            // The state is checked when the item runs, not when the packet arrived. A link in
            // DISCONNECTING still takes packets, since it stays up until link_gone.
            if (conn->state != BT_CONN_STATE_CONNECTED && conn->state != BT_CONN_STATE_DISCONNECTING) {
                return;
            }
        }
        // Packets for other channels are dropped silently.
        if (cid == TN_BT_CID_ATT) {
            tn_bt_att_receive(&conn->link, data.data(), static_cast<uint16_t>(data.size()));
        } else if (cid == TN_BT_CID_SMP) {
            smp_receive(conn, data);
        }
    });
}

tn_bt_link* tn_bt_conn_link(const struct bt_conn* conn) {
    return conn ? const_cast<tn_bt_link*>(&conn->link) : nullptr;
}

// The links are gathered under `mu` and visited after it is released, so `fn` may call functions
// that lock it, as bt_unpair does with bt_conn_disconnect. Sorting by handle makes the order
// independent of which slots the links occupy.
void tn_bt_link_foreach(const std::function<void(tn_bt_link*)>& fn) {
    std::vector<tn_bt_link*> links;
    {
        std::lock_guard<std::mutex> g(mu);
        for (bt_conn* c : slots) {
            if (c && c->state == BT_CONN_STATE_CONNECTED) {
                links.push_back(&c->link);
            }
        }
    }
    std::sort(links.begin(), links.end(), [](tn_bt_link* a, tn_bt_link* b) { return a->handle < b->handle; });
    for (tn_bt_link* l : links) {
        fn(l);
    }
}

int tn_bt_conn_refs_outstanding() {
    std::lock_guard<std::mutex> g(mu);
    int n = 0;
    for (bt_conn* c : slots) {
        n += c ? c->refs : 0;
    }
    return n;
}

// `held` is false once a link's end has been reported, so this counts references the firmware
// still keeps on finished links, including failed connect requests. Live links add nothing.
int tn_bt_conn_refs_on_gone_links() {
    std::lock_guard<std::mutex> g(mu);
    int n = 0;
    for (bt_conn* c : slots) {
        n += c && !c->held ? c->refs : 0;
    }
    return n;
}

int tn_bt_link_send_att(tn_bt_link* link, const uint8_t* pdu, uint16_t len) {
    return tn_bt_link_send_att_cb(link, pdu, len, nullptr, nullptr);
}

int tn_bt_link_send_att_cb(tn_bt_link* link, const uint8_t* pdu, uint16_t len, tn_bt_sent_fn sent, void* user) {
    if (len > TN_BT_ATT_MTU_MAX) {
        return -ZEPHYR_EMSGSIZE;
    }
    return tn_air_send(link, TN_BT_CID_ATT, pdu, len, sent, user);
}

extern "C" {

int bt_conn_le_create(const bt_addr_le_t* peer, const struct bt_conn_le_create_param* create_param,
                      const struct bt_le_conn_param* conn_param, struct bt_conn** conn) {
    // Connection intervals count in units of 1.25 ms, so 6 to 3200 means 7.5 ms to 4 s.
    if (!peer || !create_param || !conn_param || !conn || conn_param->interval_min < 6 ||
        conn_param->interval_min > conn_param->interval_max || conn_param->interval_max > 3200) {
        return -ZEPHYR_EINVAL;
    }
    bt_addr_le_t own;
    {
        std::lock_guard<std::mutex> g(mu);
        if (!enabled_locked()) {
            return -ZEPHYR_EAGAIN;
        }
        // Only one connect request can be pending at a time, because `initiating` is the only link
        // between the request and its result.
        if (initiating) {
            return -ZEPHYR_EALREADY;
        }
        int slot = free_slot();
        if (slot < 0) {
            return -ZEPHYR_ENOMEM;
        }
        initiating = new_conn(slot, BT_CONN_ROLE_CENTRAL, *peer);
        // This reference belongs to the caller, who must drop it with bt_conn_unref even when the
        // connection fails.
        initiating->refs = 1;
        initiating->latency = conn_param->latency;
        initiating->timeout = conn_param->timeout;
        *conn = initiating;
        own = identity_locked();
    }
    // A timeout of 0 selects the default of 300.
    uint16_t timeout = create_param->timeout ? create_param->timeout : 300;
    // Called with `mu` released, which is why the own address was copied under the lock.
    tn_air_connect(own, *peer, create_param->interval, timeout, conn_param->interval_min);
    return 0;
}

struct bt_conn* bt_conn_ref(struct bt_conn* conn) {
    std::lock_guard<std::mutex> g(mu);
    conn->refs++;
    return conn;
}

void bt_conn_unref(struct bt_conn* conn) {
    std::lock_guard<std::mutex> g(mu);
    // One unref too many stops the program here, rather than letting `refs` go negative and hide
    // the mistake.
    if (conn->refs <= 0) {
        fprintf(stderr, "bt_conn_unref: link %u has no reference left to drop\n", conn->link.handle);
        abort();
    }
    conn->refs--;
    // This may delete the record, so the caller must not use `conn` after dropping its last
    // reference.
    maybe_free(conn);
}

uint8_t bt_conn_index(const struct bt_conn* conn) {
    std::lock_guard<std::mutex> g(mu);
    // A record in no slot gives -1, which the cast turns into 255.
    return static_cast<uint8_t>(slot_of(conn));
}

// Points into the record, so the address is valid only as long as the caller's reference keeps the
// record alive.
const bt_addr_le_t* bt_conn_get_dst(const struct bt_conn* conn) {
    return &conn->link.remote;
}

int bt_conn_get_info(const struct bt_conn* conn, struct bt_conn_info* info) {
    if (!conn || !info) {
        return -ZEPHYR_EINVAL;
    }
    std::lock_guard<std::mutex> g(mu);
    *info = bt_conn_info{};
    info->type = BT_CONN_TYPE_LE;
    info->role = conn->link.role;
    info->id = BT_ID_DEFAULT;
    // The four address pointers lead into the record and are not copies; `info` must not be used
    // after the reference is gone.
    info->le.src = &conn->link.local;
    info->le.dst = &conn->link.remote;
    info->le.local = &conn->link.local;
    info->le.remote = &conn->link.remote;
    info->le.interval = conn->link.interval;
    info->le.latency = conn->latency;
    info->le.timeout = conn->timeout;
    info->state = conn->state;
    info->security.level = static_cast<bt_security_t>(conn->link.security.load());
    // The key size and the flag are derived from the level: any encrypted link, L2 or higher, is
    // shown with a 16-byte key and Secure Connections.
    info->security.enc_key_size = info->security.level >= BT_SECURITY_L2 ? 16 : 0;
    info->security.flags = info->security.level >= BT_SECURITY_L2 ? BT_SECURITY_FLAG_SC : 0;
    return 0;
}

int bt_conn_disconnect(struct bt_conn* conn, uint8_t reason) {
    uint16_t handle;
    {
        std::lock_guard<std::mutex> g(mu);
        // A pending request has no link to end, so handle 0 marks it and the attempt is cancelled
        // below; `reason` is then unused.
        if (conn == initiating) {
            handle = 0;
        } else if (conn->state != BT_CONN_STATE_CONNECTED) {
            return -ZEPHYR_ENOTCONN;
        } else {
            // Set under the lock, so a second call finds the link no longer connected and gets
            // -ZEPHYR_ENOTCONN instead of asking the air twice. The disconnected callbacks come
            // later, from link_gone.
            conn->state = BT_CONN_STATE_DISCONNECTING;
            handle = conn->link.handle;
        }
    }
    if (handle == 0) {
        tn_air_connect_cancel();
    } else {
        tn_air_disconnect(handle, reason);
    }
    return 0;
}
}
