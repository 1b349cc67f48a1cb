// The scripted peers: their settings, their events, and their end of
// pairing and encryption. A peer central pairs as initiator and encrypts; a
// peer peripheral answers the board's pairing. How a peer answers is its
// pairing mode (accept, legacy, reject with a reason, ignore).
#include "sim/board/air/peer.h"

#include <algorithm>
#include <cstring>

#include "sim/board/air/air.h"
#include "sim/board/air/air_internal.h"
#include "sim/rtos/sim_kernel.h"
#include "zephyr/bluetooth/hci.h"

using namespace tn_smp;

namespace tn_air {
namespace {

// Allocated once and not freed at exit, so a thread that still runs during static destruction
// finds a live list. The peers sit behind unique_ptr, so a tn_bt_peer pointer stays valid while
// the vector grows. `mu` guards the list.
std::vector<std::unique_ptr<tn_bt_peer>>& all = *new std::vector<std::unique_ptr<tn_bt_peer>>;

// Both results carry the bonding bit; legacy mode only leaves out auth_sc. Whether a finished
// pairing bonds therefore depends on the other end's bits (see keyed).
uint8_t auth_of(const tn_bt_peer* p) {
    return p->config.pairing == tn_peer_pairing::legacy ? auth_bonding : auth_bonding | auth_sc;
}

void send_all(tn_bt_peer* p, const std::vector<std::vector<uint8_t>>& out) {
    for (const auto& pdu : out) {
        peer_send_locked(p, TN_BT_CID_SMP, pdu);
    }
}

// The peer turns a pairing down or leaves it unanswered; true when it did.
bool declines(tn_bt_peer* p) {
    // Silence: nothing is sent and no event is recorded, so the board is left waiting for an
    // answer.
    if (p->config.pairing == tn_peer_pairing::ignore) {
        return true;
    }
    if (p->config.pairing == tn_peer_pairing::reject) {
        peer_send_locked(p, TN_BT_CID_SMP, failed_pdu(p->config.reject_reason));
        event(p, "pair_failed", p->config.reject_reason);
        return true;
    }
    return false;
}

// Puts the peer's pairing state at its start and queues what `begin` hands back. has_new_key is
// cleared because pairing.key no longer belongs to a finished pairing; until keyed sets it again,
// peer_key can only answer from the bonds.
void begin_pairing(tn_bt_peer* p) {
    std::vector<std::vector<uint8_t>> out;
    begin(p->pairing, p->config.central, p->config.io_cap, auth_of(p), out);
    p->pairing_on = true;
    p->has_new_key = false;
    send_all(p, out);
}

// The result points into p->bonds and is good only until that vector changes. With two bonds for
// one address, the one added first is used.
const tn_peer_bond* bond_for(tn_bt_peer* p, const bt_addr_le_t& board) {
    for (const tn_peer_bond& b : p->bonds) {
        if (bt_addr_le_eq(&b.addr, &board)) {
            return &b;
        }
    }
    return nullptr;
}

// A central secures its link: with its bond's key, else by pairing.
void secure(tn_bt_peer* p) {
    const tn_peer_bond* b = bond_for(p, board_address());
    if (b) {
        start_encryption(p->link, b->key, false);
        return;
    }
    begin_pairing(p);
}

// The key is ready but not yet stored: it stays in pairing.key until peer_encrypted sees
// encryption succeed. It will bond only if both ends set auth_bonding. A central starts encryption
// at once; a peripheral waits for the board to start it, and peer_key then supplies this key.
void keyed(tn_bt_peer* p) {
    p->pairing_on = false;
    p->has_new_key = true;
    p->new_key_bonds = (p->pairing.peer_auth & auth_bonding) && (auth_of(p) & auth_bonding);
    if (p->config.central) {
        start_encryption(p->link, p->pairing.key, false);
    }
}

void pairing_pdu(tn_bt_peer* p, const std::vector<uint8_t>& pdu) {
    if (pdu[0] == pairing_request && !p->pairing_on) {
        if (declines(p)) {
            return;
        }
        // This only sets up the state; the request itself still has to go through `step` below,
        // which is why there is no return here.
        begin_pairing(p);
    }
    // Outside a pairing, any PDU other than a request is dropped, such as a late one after
    // pairing_failed ended the exchange.
    if (!p->pairing_on) {
        return;
    }
    std::vector<std::vector<uint8_t>> out;
    step_result r = step(p->pairing, pdu, p->config.io_cap, out);
    // The answers are queued before keyed runs, so the last pairing PDU is in the queue before a
    // central asks for encryption.
    send_all(p, out);
    if (r == step_result::keyed) {
        keyed(p);
    }
}

tn_bt_peer* named(const std::string& name) {
    tn_bt_peer* p = find_peer(name);
    return p && !p->removed ? p : nullptr;
}

// Runs `fn` on a known peer with the lock held: its result, or -ENOENT.
int with_peer(const std::string& name, const std::function<int(tn_bt_peer*)>& fn) {
    // std::mutex is not recursive, so `fn` must not call a function that locks `mu` itself, such
    // as the tn_peer_* calls.
    std::lock_guard<std::mutex> g(mu);
    tn_bt_peer* p = named(name);
    return p ? fn(p) : -ZEPHYR_ENOENT;
}

}  // namespace

std::vector<std::unique_ptr<tn_bt_peer>>& peers() {
    return all;
}

// Destroys the peers and takes no lock itself. A link_state still pointing at one would be left
// dangling, so links have to go first.
void peers_reset() {
    all.clear();
}

// Removed peers are skipped, which frees their names: after removing "a", a new "a" can be added
// while the old entry is still in the list.
tn_bt_peer* find_peer(const std::string& name) {
    for (auto& p : all) {
        if (p->config.name == name && !p->removed) {
            return p.get();
        }
    }
    return nullptr;
}

// Needs `mu` held, as it changes the peer's list. The notify wakes threads waiting on `changed` so
// they can look at the events again.
void event(tn_bt_peer* p, const std::string& what, int code, std::vector<uint8_t> data, uint8_t adv_type,
           int8_t rssi) {
    p->events.push_back({tn_sim_board_ns(), what, code, adv_type, rssi, std::move(data)});
    changed.notify_all();
}

void peer_smp_receive(tn_bt_peer* p, const std::vector<uint8_t>& pdu) {
    // The exact length check comes first because the code below reads pdu[1] without checking
    // again.
    if (pdu.empty() || pdu.size() != pdu_length(pdu[0])) {
        return;
    }
    if (pdu[0] == pairing_failed) {
        p->pairing_on = false;
        event(p, "pair_failed", pdu[1]);
        return;
    }
    if (pdu[0] == security_request) {
        event(p, "security_request", pdu[1]);
        // The order matters: declines may send a refusal and record an event, so it is asked only
        // when a central would otherwise act. During a running pairing, the request is recorded
        // and nothing more.
        if (p->config.central && !p->pairing_on && !declines(p)) {
            secure(p);
        }
        return;
    }
    pairing_pdu(p, pdu);
}

// A freshly paired key wins over a bond, since the board encrypts with it before peer_encrypted
// has stored it. `key` is left untouched when the result is false.
bool peer_key(tn_bt_peer* p, const bt_addr_le_t& board, uint8_t key[16]) {
    if (p->has_new_key) {
        memcpy(key, p->pairing.key, 16);
        return true;
    }
    const tn_peer_bond* b = bond_for(p, board);
    if (b) {
        memcpy(key, b->key, 16);
    }
    return b != nullptr;
}

void peer_encrypted(tn_bt_peer* p, const bt_addr_le_t& board, bool ok) {
    if (!ok) {
        event(p, "encrypt_failed", BT_HCI_ERR_PIN_OR_KEY_MISSING);
        return;
    }
    if (p->has_new_key) {
        // The new key is used up here, so a later encryption on the same bond records "encrypted"
        // without another "paired". A key that does not bond is gone for peer_key after this.
        p->has_new_key = false;
        if (p->new_key_bonds) {
            // Old bonds for this board go first, so pairing again replaces the key instead of
            // leaving the stale one to be found first.
            p->bonds.erase(std::remove_if(p->bonds.begin(), p->bonds.end(),
                                          [&](const tn_peer_bond& b) { return bt_addr_le_eq(&b.addr, &board); }),
                           p->bonds.end());
            tn_peer_bond b{board, {}};
            memcpy(b.key, p->pairing.key, 16);
            p->bonds.push_back(b);
        }
        event(p, "paired", p->new_key_bonds ? 1 : 0);
    }
    event(p, "encrypted", 0);
}

}  // namespace tn_air

using namespace tn_air;

const char* tn_bt_peer_name(const tn_bt_peer* peer) {
    return peer->config.name.c_str();
}

int tn_peer_add(const tn_peer_config& config) {
    if (config.name.empty()) {
        return -ZEPHYR_EINVAL;
    }
    std::lock_guard<std::mutex> g(mu);
    // The name check and the insertion share one hold of the lock, so two threads adding the same
    // name cannot both succeed.
    if (find_peer(config.name)) {
        return -ZEPHYR_EEXIST;
    }
    auto p = std::make_unique<tn_bt_peer>();
    p->config = config;
    all.push_back(std::move(p));
    return 0;
}

// The peer is marked, not erased, because its link may still refer to it until the air has ended
// that link.
int tn_peer_remove(const std::string& name) {
    return with_peer(name, [](tn_bt_peer* p) {
        if (p->link) {
            request_end(p->link, BT_HCI_ERR_REMOTE_USER_TERM_CONN, BT_HCI_ERR_LOCALHOST_TERM_CONN);
        }
        p->advertising = false;
        p->scanning = false;
        p->removed = true;
        return 0;
    });
}

int tn_peer_set_pairing(const std::string& name, tn_peer_pairing mode, uint8_t reason) {
    return with_peer(name, [&](tn_bt_peer* p) {
        p->config.pairing = mode;
        p->config.reject_reason = reason;
        return 0;
    });
}

int tn_peer_set_faults(const std::string& name, const tn_peer_faults& faults) {
    return with_peer(name, [&](tn_bt_peer* p) {
        p->faults = faults;
        return 0;
    });
}

int tn_peer_advertise(const std::string& name, bool on, const std::vector<uint8_t>& ad, const std::vector<uint8_t>& sd,
                      bool connectable, uint16_t interval) {
    return with_peer(name, [&](tn_bt_peer* p) {
        // Checked before anything changes, even when turning advertising off. 31 bytes is the
        // limit of legacy advertising data, and 0x20 is 32 * 0.625 ms = 20 ms.
        if (p->config.central || ad.size() > 31 || sd.size() > 31 || interval < 0x20) {
            return -ZEPHYR_EINVAL;
        }
        p->advertising = on;
        p->ad = ad;
        p->sd = sd;
        p->adv_connectable = connectable;
        p->adv_interval = interval;
        // Due now, so the first event does not wait out an interval.
        p->next_adv = tn_sim_board_ns();
        wake();
        return 0;
    });
}

int tn_peer_scan(const std::string& name, bool on, bool active) {
    return with_peer(name, [&](tn_bt_peer* p) {
        if (!p->config.central) {
            return -ZEPHYR_EINVAL;
        }
        p->scanning = on;
        p->scan_active = active;
        wake();
        return 0;
    });
}

// Only leaves a wish for the air thread: 0 means it was accepted, not that a link is up.
int tn_peer_connect(const std::string& name) {
    return with_peer(name, [](tn_bt_peer* p) {
        if (!p->config.central) {
            return -ZEPHYR_EINVAL;
        }
        if (p->link) {
            return -ZEPHYR_EISCONN;
        }
        p->want_connect = true;
        wake();
        return 0;
    });
}

int tn_peer_disconnect(const std::string& name, uint8_t reason) {
    return with_peer(name, [&](tn_bt_peer* p) {
        // A link already closing counts as gone, which keeps the reasons given by the first
        // request.
        if (!p->link || p->link->closing) {
            return -ZEPHYR_ENOTCONN;
        }
        request_end(p->link, reason, BT_HCI_ERR_LOCALHOST_TERM_CONN);
        return 0;
    });
}

int tn_peer_drop(const std::string& name) {
    return with_peer(name, [](tn_bt_peer* p) {
        if (!p->link) {
            return -ZEPHYR_ENOTCONN;
        }
        // No request_end here: the board must notice the loss by itself once the supervision time
        // has run out. With 4 s of supervision, a drop at 10 s of board time is noticed at 14 s.
        p->link->lost_at = tn_sim_board_ns() + p->link->supervision_ns;
        p->link->board_reason = BT_HCI_ERR_CONN_TIMEOUT;
        p->link->peer_reason = BT_HCI_ERR_CONN_TIMEOUT;
        wake();
        return 0;
    });
}

int tn_peer_pair(const std::string& name) {
    return with_peer(name, [](tn_bt_peer* p) {
        if (!p->link) {
            return -ZEPHYR_ENOTCONN;
        }
        // A central pairs afresh even if it holds a bond, unlike secure. A peripheral cannot
        // begin, so it asks the board to. The pairing mode's refusals are not consulted here.
        if (p->config.central) {
            begin_pairing(p);
        } else {
            peer_send_locked(p, TN_BT_CID_SMP, {security_request, auth_of(p)});
        }
        return 0;
    });
}

int tn_peer_encrypt(const std::string& name) {
    return with_peer(name, [](tn_bt_peer* p) {
        if (!p->link) {
            return -ZEPHYR_ENOTCONN;
        }
        const tn_peer_bond* b = bond_for(p, board_address());
        if (!p->config.central || !b) {
            return -ZEPHYR_EINVAL;
        }
        start_encryption(p->link, b->key, false);
        return 0;
    });
}

// Copying and clearing happen under one lock, so no event can slip in between and be lost. An
// unknown name looks the same as a peer without events.
std::vector<tn_peer_event> tn_peer_events(const std::string& name, bool clear) {
    std::lock_guard<std::mutex> g(mu);
    tn_bt_peer* p = named(name);
    if (!p) {
        return {};
    }
    std::vector<tn_peer_event> out = p->events;
    if (clear) {
        p->events.clear();
    }
    return out;
}

std::vector<tn_peer_bond> tn_peer_bonds(const std::string& name) {
    std::lock_guard<std::mutex> g(mu);
    tn_bt_peer* p = named(name);
    return p ? p->bonds : std::vector<tn_peer_bond>{};
}

int tn_peer_add_bond(const std::string& name, const tn_peer_bond& bond) {
    return with_peer(name, [&](tn_bt_peer* p) {
        p->bonds.push_back(bond);
        return 0;
    });
}

// A key from a pairing that has not been encrypted yet is kept in `pairing`, not here, and
// survives this.
int tn_peer_forget_bonds(const std::string& name) {
    return with_peer(name, [](tn_bt_peer* p) {
        p->bonds.clear();
        return 0;
    });
}

bool tn_peer_link_counts(const std::string& name, tn_air_link_counts* out) {
    std::lock_guard<std::mutex> g(mu);
    tn_bt_peer* p = named(name);
    if (!p || !p->link) {
        return false;
    }
    *out = p->link->counts;
    return true;
}

// Null for an unknown peer, for one without a link, and for a link the host has not made its
// record for yet.
tn_bt_link* tn_peer_link(const std::string& name) {
    std::lock_guard<std::mutex> g(mu);
    tn_bt_peer* p = named(name);
    return p && p->link ? p->link->host : nullptr;
}

// A negative `code` matches any code. Events already cleared through tn_peer_events are no longer
// seen.
bool tn_peer_saw(const std::string& name, const std::string& what, int code) {
    std::lock_guard<std::mutex> g(mu);
    tn_bt_peer* p = named(name);
    if (!p) {
        return false;
    }
    return std::any_of(p->events.begin(), p->events.end(),
                       [&](const tn_peer_event& e) { return e.what == what && (code < 0 || e.code == code); });
}
