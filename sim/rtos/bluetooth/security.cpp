// The board's end of pairing and encryption. A link is encrypted with the
// bond's key when the peer has one; otherwise the board pairs, LE Secure
// Connections Just Works only: a peer that offers legacy pairing is refused
// (Pairing Failed, authentication requirements). A pairing that does not end
// within 30 s fails and the link pairs no more. The central starts pairing
// (the board's Pairing Request, or the peer's after the board's Security
// Request) and then encrypts. Everything here runs on the receive work
// queue except the checks of the calls the firmware makes.
#include <atomic>
#include <cstring>

#include "sim/board/air/air.h"
#include "sim/rtos/bluetooth/host_internal.h"
#include "sim/rtos/bluetooth/smp.h"

using namespace tn_smp;

// Drives pairing and encryption at the board's end of a link. bt_conn_set_security checks a
// request and queues start_security, which uses a bond's key or opens a pairing. smp_receive feeds
// the peer's PDUs to the shared model until a key is made, and security_encrypted then settles the
// link's state and reports it. conn->smp holds the pairing while it lasts; `mu` guards that
// pointer and is released before callbacks run.
struct tn_bt_smp {
    pairing p;
    bool keyed;       // the pairing made its key; encryption comes next
    uint64_t serial;  // tells this pairing's time-out from a later one's
};

namespace tn_bt {
namespace {

// The MITM bit is only a wish: with no input and no output the pairing is Just Works, and an
// encrypted link here is at level 2.
constexpr uint8_t own_auth = auth_bonding | auth_mitm | auth_sc;
uint64_t serials;
// Atomic because registration does not take `mu`.
std::atomic<const bt_conn_auth_cb*> auth_cb{nullptr};
bool ended_for_good[CONFIG_BT_MAX_CONN];  // by link slot: a pairing timed out

void send(bt_conn* conn, const std::vector<uint8_t>& pdu) {
    tn_air_send(&conn->link, TN_BT_CID_SMP, pdu.data(), static_cast<uint16_t>(pdu.size()), nullptr, nullptr);
}

bool is_central(const bt_conn* conn) {
    return conn->link.role == BT_CONN_ROLE_CENTRAL;
}

tn_bt_smp* current_smp(bt_conn* conn) {
    std::lock_guard<std::mutex> g(mu);
    return conn->smp;
}

// Detaches the pairing and makes the caller its owner, so it is freed once. Gives null when there
// is none, which delete accepts.
tn_bt_smp* take_smp(bt_conn* conn) {
    std::lock_guard<std::mutex> g(mu);
    tn_bt_smp* smp = conn->smp;
    conn->smp = nullptr;
    return smp;
}

// With `mu` held.
bool& ended_flag(const bt_conn* conn) {
    return ended_for_good[conn_slot_locked(conn)];
}

void report_security(bt_conn* conn, bt_security_err err) {
    auto level = static_cast<bt_security_t>(conn->link.security.load());
    foreach_conn_cb([&](const bt_conn_cb& cb) {
        if (cb.security_changed) {
            cb.security_changed(conn, level, err);
        }
    });
}

// The pairing is detached before the callbacks, so one of them may ask for security again without
// meeting -EBUSY. The level reported is the one the link still has. A refusal in pairing_accepted
// can come here with no pairing open.
void fail_pairing(bt_conn* conn, bt_security_err err) {
    delete take_smp(conn);
    report_security(conn, err);
    foreach_auth_info_cb([&](const bt_conn_auth_info_cb& cb) {
        if (cb.pairing_failed) {
            cb.pairing_failed(conn, err);
        }
    });
}

void fail_with(bt_conn* conn, uint8_t reason) {
    send(conn, failed_pdu(reason));
    fail_pairing(conn, error_of(reason));
}

void time_out(bt_conn* conn, uint64_t serial) {
    {
        std::lock_guard<std::mutex> g(mu);
        // Timers are not cancelled when a pairing ends. If pairing 1 ends and pairing 2 starts
        // within the 30 s, timer 1 finds serial 2 here and does nothing.
        if (!conn->smp || conn->smp->serial != serial) {
            return;
        }
        // From here smp_receive ignores the peer and bt_conn_set_security gives -EIO, until
        // smp_link_down clears the flag.
        ended_flag(conn) = true;
    }
    fail_pairing(conn, BT_SECURITY_ERR_UNSPECIFIED);
}

// A new pairing with its time-out; the central's Pairing Request goes out.
tn_bt_smp* start_pairing(bt_conn* conn) {
    auto* smp = new tn_bt_smp{};
    std::vector<std::vector<uint8_t>> out;
    begin(smp->p, is_central(conn), io_no_input_no_output, own_auth, out);
    uint64_t serial;
    {
        std::lock_guard<std::mutex> g(mu);
        smp->serial = serial = ++serials;
        // The pairing is in place and its timer set before the first PDU goes out, so that an
        // answer finds it.
        conn->smp = smp;
    }
    rx_at(now_ns() + timeout_ns, [conn, serial] { time_out(conn, serial); });
    for (const auto& pdu : out) {
        send(conn, pdu);
    }
    return smp;
}

// Takes over `smp`, which the caller has already detached, and frees it. The bond and the link's
// flags are set before the ATT layer is told, because that layer looks up subscriptions by bond.
void complete_pairing(bt_conn* conn, tn_bt_smp* smp) {
    bool bonded = smp->p.peer_auth & auth_bonding;  // the board always asks to bond
    // Without the peer's bonding bit the key serves this link only and nothing is stored.
    if (bonded) {
        bond b{conn->link.remote, {}, BT_SECURITY_L2, {}};
        memcpy(b.ltk, smp->p.key, 16);
        bond_add(b);
        conn->link.bonded = true;
    }
    conn->link.has_keys = true;
    delete smp;
    tn_bt_att_security_changed(&conn->link);
    // A pairing that works can still fall short of the request: with level 3 wanted,
    // security_changed reports level 2 with an authentication requirement error, and
    // pairing_complete still follows.
    bt_security_err err = conn->wanted > BT_SECURITY_L2 ? BT_SECURITY_ERR_AUTH_REQUIREMENT : BT_SECURITY_ERR_SUCCESS;
    report_security(conn, err);
    foreach_auth_info_cb([&](const bt_conn_auth_info_cb& cb) {
        if (cb.pairing_complete) {
            cb.pairing_complete(conn, bonded);
        }
    });
}

void pairing_pdu_in(bt_conn* conn, tn_bt_smp* smp, const std::vector<uint8_t>& pdu) {
    std::vector<std::vector<uint8_t>> out;
    step_result r = step(smp->p, pdu, io_no_input_no_output, out);
    // Replies go out before the result is looked at: the peripheral's last step gives both its
    // DHKey check and `keyed`, and the central cannot finish without that check.
    for (const auto& reply : out) {
        send(conn, reply);
    }
    if (r == step_result::refused) {
        fail_with(conn, err_auth_requirements);
        return;
    }
    if (r == step_result::keyed) {
        // The pairing is kept, as its key is needed until encryption is reported. A peripheral
        // waits here for the central to encrypt and hands the key over in tn_bt_ctrl_ltk_request.
        smp->keyed = true;
        if (is_central(conn)) {
            tn_air_encrypt(conn->link.handle, smp->p.key);
        }
    }
}

// Encrypts with the bond's key, or pairs.
void start_security(bt_conn* conn, bool force) {
    uint8_t key[16];
    bool have_key;
    {
        std::lock_guard<std::mutex> g(mu);
        // The queued request ends here even if the link has gone meanwhile; from now on conn->smp
        // alone marks a pairing under way.
        conn->securing = false;
        if (conn->state != BT_CONN_STATE_CONNECTED) {
            return;
        }
        // A forced pairing passes over the bond, so that a new key is made.
        const bond* b = force ? nullptr : bond_find_locked(conn->link.remote);
        have_key = b != nullptr;
        if (have_key) {
            memcpy(key, b->ltk, 16);
        }
    }
    if (have_key && is_central(conn)) {
        tn_air_encrypt(conn->link.handle, key);
        return;
    }
    if (!have_key) {
        start_pairing(conn);
    }
    // A peripheral cannot start encryption, so it asks the central to. With a bond the request is
    // all it sends; without one, the pairing opened above already waits for the central's Pairing
    // Request.
    if (!is_central(conn)) {
        send(conn, {security_request, own_auth});
    }
}

// Asks the firmware's pairing_accept; a refusal is sent and reported.
bool pairing_accepted(bt_conn* conn, const std::vector<uint8_t>& request) {
    const bt_conn_auth_cb* cb = auth_cb.load();
    if (cb == nullptr || cb->pairing_accept == nullptr) {
        return true;
    }
    // Byte 0 is the PDU's code. smp_receive has checked the length of 7, so bytes 1 to 6 exist.
    bt_conn_pairing_feat feat{request[1], request[2], request[3], request[4], request[5], request[6]};
    bt_security_err err = cb->pairing_accept(conn, &feat);
    if (err == BT_SECURITY_ERR_SUCCESS) {
        return true;
    }
    fail_with(conn, reason_of(err));
    return false;
}

}  // namespace

void smp_receive(bt_conn* conn, const std::vector<uint8_t>& pdu) {
    // An unknown code has length 0, which no PDU that gets this far can match, so it is dropped
    // too.
    if (pdu.empty() || pdu.size() != pdu_length(pdu[0])) {
        return;
    }
    {
        std::lock_guard<std::mutex> g(mu);
        if (ended_flag(conn)) {
            return;
        }
    }
    tn_bt_smp* smp = current_smp(conn);
    if (pdu[0] == pairing_failed) {
        if (smp) {
            fail_pairing(conn, error_of(pdu[1]));
        }
        return;
    }
    if (pdu[0] == security_request) {
        if (!smp && is_central(conn)) {
            bt_conn_set_security(conn, BT_SECURITY_L2);
        }
        return;
    }
    if (pdu[0] == pairing_request && !is_central(conn)) {
        if (!pairing_accepted(conn, pdu)) {
            return;
        }
        // A pairing already exists when the board's own Security Request brought this Pairing
        // Request about.
        if (!smp) {
            smp = start_pairing(conn);
        }
    }
    if (smp) {
        pairing_pdu_in(conn, smp, pdu);
    }
}

void security_encrypted(bt_conn* conn, uint8_t status) {
    tn_bt_smp* smp = current_smp(conn);
    if (status != 0) {
        if (smp) {
            fail_pairing(conn, BT_SECURITY_ERR_UNSPECIFIED);
        } else {
            // With no pairing open, the key in use was the bond's. The bond itself is left in
            // place.
            report_security(conn, BT_SECURITY_ERR_PIN_OR_KEY_MISSING);
        }
        return;
    }
    conn->link.security = BT_SECURITY_L2;
    if (smp && smp->keyed) {
        complete_pairing(conn, take_smp(conn));
        return;
    }
    // No new key was made, so the link was encrypted with a stored one, and the peer is bonded.
    conn->link.has_keys = true;
    conn->link.bonded = true;
    tn_bt_att_security_changed(&conn->link);
    report_security(conn, BT_SECURITY_ERR_SUCCESS);
}

void smp_link_down(bt_conn* conn) {
    // Done before `mu` is taken, because take_smp locks it itself and the mutex is not recursive.
    delete take_smp(conn);
    std::lock_guard<std::mutex> g(mu);
    ended_flag(conn) = false;
}

void security_reset() {
    // `serials` keeps counting, so a timer from before the reset matches no later pairing.
    std::lock_guard<std::mutex> g(mu);
    for (bool& e : ended_for_good) {
        e = false;
    }
}

}  // namespace tn_bt

using namespace tn_bt;

void tn_bt_ctrl_encrypted(tn_bt_link* link, uint8_t status) {
    bt_conn* conn = link->conn;
    tn_bt_rx_submit([conn, status] { security_encrypted(conn, status); });
}

bool tn_bt_ctrl_ltk_request(tn_bt_link* link, uint8_t key[16]) {
    std::lock_guard<std::mutex> g(mu);
    // The new pairing's key comes first: during a forced pairing the old bond is still stored, and
    // its key would not match the central's.
    if (link->conn->smp && link->conn->smp->keyed) {
        memcpy(key, link->conn->smp->p.key, 16);
        return true;
    }
    const bond* b = bond_find_locked(link->remote);
    if (b) {
        memcpy(key, b->ltk, 16);
    }
    return b != nullptr;
}

extern "C" {

int bt_conn_set_security(struct bt_conn* conn, bt_security_t sec) {
    auto level = static_cast<bt_security_t>(sec & ~BT_SECURITY_FORCE_PAIR);
    if (level > BT_SECURITY_L4) {
        return -ZEPHYR_EINVAL;
    }
    bool force = sec & BT_SECURITY_FORCE_PAIR;
    {
        std::lock_guard<std::mutex> g(mu);
        if (conn->state != BT_CONN_STATE_CONNECTED) {
            return -ZEPHYR_ENOTCONN;
        }
        // `securing` covers the time between this call and start_security, while conn->smp is
        // still null.
        if (conn->smp || conn->securing) {
            return -ZEPHYR_EBUSY;
        }
        if (ended_flag(conn)) {
            return -ZEPHYR_EIO;
        }
        // A link already at the level gets 0 and no callback.
        if (!force && conn->link.security >= level) {
            return 0;
        }
        conn->wanted = level;
        conn->securing = true;
    }
    tn_bt_rx_submit([conn, force] { start_security(conn, force); });
    return 0;
}

bt_security_t bt_conn_get_security(const struct bt_conn* conn) {
    return static_cast<bt_security_t>(conn->link.security.load());
}

uint8_t bt_conn_enc_key_size(const struct bt_conn* conn) {
    return conn->link.security >= BT_SECURITY_L2 ? 16 : 0;
}

int bt_conn_auth_cancel(struct bt_conn* conn) {
    {
        std::lock_guard<std::mutex> g(mu);
        // A request that is still queued can be cancelled too: the work below runs after
        // start_security and finds the pairing it opened. If a bond's key was used instead, there
        // is no pairing and nothing happens.
        if (!conn->smp && !conn->securing) {
            return -ZEPHYR_EINVAL;
        }
    }
    tn_bt_rx_submit([conn] {
        if (current_smp(conn)) {
            fail_with(conn, err_unspecified);
        }
    });
    return 0;
}

int bt_conn_auth_cb_register(const struct bt_conn_auth_cb* cb) {
    // Null is taken as well, and pairing_accepted then accepts each request.
    auth_cb = cb;
    return 0;
}

int bt_conn_auth_pairing_confirm(struct bt_conn*) {
    return 0;
}
}
