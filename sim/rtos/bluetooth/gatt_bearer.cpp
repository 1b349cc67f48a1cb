// The board end of each link's ATT bearer: PDUs from the peer go to the
// server (requests, commands), to the client procedure in flight (responses)
// or to the subscriptions (notifications, indications). The bearer lives
// from the link's link_up to its link_down; at link_down every procedure and
// subscription ends with the link, and the peer's CCC values are forgotten
// (a bonded peer's come back from its bond when the link is encrypted again).
#include <algorithm>
#include <cstring>

#include "sim/rtos/bluetooth/gatt_internal.h"

namespace tn_gatt {

namespace {

// Every bearer, for the retry of PDUs the transmit pool had no room for.
std::vector<bearer*>& bearers = *new std::vector<bearer*>;
// Called by set_mtu for every link. Nothing here takes a pointer out again, so a registered struct
// has to stay valid from then on.
std::vector<bt_gatt_cb*>& mtu_listeners = *new std::vector<bt_gatt_cb*>;
k_work_delayable retry_work;
// Lets retry_soon initialise retry_work once only; initialising a delayable that is already
// scheduled would wreck its timer state.
bool retry_ready = false;

void flush(bearer* b);

// Runs from the work item rather than from a GATT call, so it takes the lock itself. A bearer that
// still can't empty its backlog arms the retry again through flush.
void retry_all(k_work*) {
    std::lock_guard<std::recursive_mutex> g(lock());
    for (bearer* b : bearers) {
        flush(b);
    }
}

void flush(bearer* b) {
    if (!outbox_flush(&b->backlog, b->link, tn_bt_link_send_att)) {
        retry_soon(&retry_work, &retry_ready, retry_all);
    }
}

// True lets the procedure go on, and a bearer with no handler set never stops it; the handlers
// return false when the firmware answers BT_GATT_ITER_STOP.
bool on_found(void* ctx, const tn_att::discovered& d) {
    auto* b = static_cast<bearer*>(ctx);
    return !b->found || b->found(d);
}

bool on_data(void* ctx, const uint8_t* data, size_t len, uint16_t offset) {
    auto* b = static_cast<bearer*>(ctx);
    return !b->data || b->data(data, len, offset);
}

void start_next(bearer* b);

void on_done(void* ctx, tn_att::error status, uint16_t handle) {
    auto* b = static_cast<bearer*>(ctx);
    // The handler may start the next procedure, which replaces it.
    std::function<void(tn_att::error, uint16_t)> done = std::move(b->done);
    // Cleared before the call, not after it: a procedure started from inside done fills these same
    // three fields, and a later clear would wipe its handlers.
    b->found = nullptr;
    b->data = nullptr;
    b->done = nullptr;
    if (done) {
        done(status, handle);
    }
}

// setup fills in b->client and the found, data and done handlers, so it must run before
// client_start builds the first request from them. A length of 0 means there is nothing to send.
void start(bearer* b, const std::function<void()>& setup) {
    setup();
    uint8_t req[tn_att::MAX_MTU];
    size_t n = tn_att::client_start(&b->client, req);
    if (n) {
        send(b, req, n);
    }
}

// A loop, because a procedure that leaves the client idle right after its start would otherwise
// strand those queued behind it.
void start_next(bearer* b) {
    while (!tn_att::client_busy(&b->client) && !b->waiting.empty()) {
        std::function<void()> setup = std::move(b->waiting.front());
        b->waiting.pop_front();
        start(b, setup);
    }
}

// The PDU is an opcode byte, a two-byte handle and the value, so 7 bytes carry a 4-byte value.
// Needs len to be at least 3.
void deliver_value(bearer* b, const uint8_t* pdu, size_t len) {
    uint16_t handle = tn_att::get16(pdu + 1);
    // Walks a copy, since bt_gatt_unsubscribe below, or a callback, erases from b->subscriptions
    // during the loop.
    std::vector<bt_gatt_subscribe_params*> subs = b->subscriptions;
    for (bt_gatt_subscribe_params* p : subs) {
        if (p->value_handle == handle && p->notify &&
            p->notify(b->link->conn, p, pdu + 3, uint16_t(len - 3)) == BT_GATT_ITER_STOP) {
            // Also calls p->notify once more, with null data, and queues the write of 0 to the
            // peer's CCC.
            bt_gatt_unsubscribe(b->link->conn, p);
        }
    }
    // Confirmed even when no subscription matched: a peer may not send its next indication until
    // this one is confirmed.
    if (pdu[0] == tn_att::INDICATE) {
        const uint8_t confirm = tn_att::CONFIRM;
        send(b, &confirm, 1);
    }
}

void serve(bearer* b, const uint8_t* pdu, size_t len) {
    // Copied afresh for each PDU, as the link can be encrypted or gain keys between two requests.
    b->server.sec = {b->link->security.load(), b->link->has_keys.load()};
    uint16_t before = b->server.mtu;
    uint8_t rsp[tn_att::MAX_MTU];
    size_t n = tn_att::serve(&b->server, pdu, len, rsp);
    if (n) {
        send(b, rsp, n);
    }
    // The server's MTU changes when the peer runs the exchange. Setting the flag makes a later
    // bt_gatt_exchange_mtu return EALREADY, and set_mtu carries the value to the client side, the
    // link and the listeners.
    if (b->server.mtu != before) {
        b->mtu_exchanged = true;
        set_mtu(b, b->server.mtu);
    }
}

void answer(bearer* b, const uint8_t* pdu, size_t len) {
    uint8_t req[tn_att::MAX_MTU];
    // A non-zero length is the same procedure's next request, as in a long read; start_next then
    // does nothing while the client is still busy.
    size_t n = tn_att::client_response(&b->client, pdu, len, req);
    if (n) {
        send(b, req, n);
    }
    start_next(b);
}

// Ends what the bearer has in flight or waiting, as the link goes.
void end_everything(bearer* b) {
    tn_att::client_abort(&b->client, tn_att::UNLIKELY);
    while (!b->waiting.empty()) {
        std::function<void()> setup = std::move(b->waiting.front());
        b->waiting.pop_front();
        // Run only to install the waiting call's handlers, so that the abort has a callback to
        // report to; no request is sent.
        setup();
        tn_att::client_abort(&b->client, tn_att::UNLIKELY);
    }
    // Taken after the aborts, so a subscribe whose CCC write was still pending has already removed
    // itself and heard of the failure through its own callback. Moving the list out leaves it
    // empty for whatever the callbacks do.
    std::vector<bt_gatt_subscribe_params*> subs = std::move(b->subscriptions);
    for (bt_gatt_subscribe_params* p : subs) {
        if (p->notify) {
            p->notify(b->link->conn, p, nullptr, 0);
        }
    }
}

}  // namespace

// A PDU leaves the queue only after send has had it, so order is kept across retries. ENOMEM and
// EAGAIN keep it for later; any other error drops it, or it would block those behind it for good.
bool outbox_flush(outbox* box, tn_bt_link* link, link_send_fn send) {
    while (!box->empty()) {
        const std::vector<uint8_t>& p = box->front();
        int r = send(link, p.data(), uint16_t(p.size()));
        if (r == -ZEPHYR_ENOMEM || r == -ZEPHYR_EAGAIN) {
            return false;
        }
        box->pop_front();
    }
    return true;
}

void retry_soon(k_work_delayable* work, bool* ready, k_work_handler_t fn) {
    if (!*ready) {
        k_work_init_delayable(work, fn);
        *ready = true;
    }
    // Rescheduling moves the one pending run instead of adding another, so several full outboxes
    // share a single retry.
    k_work_reschedule(work, K_MSEC(1));
}

bearer* bearer_of(bt_conn* conn) {
    tn_bt_link* link = conn ? tn_bt_conn_link(conn) : nullptr;
    return link ? static_cast<bearer*>(link->att) : nullptr;
}

// Queues first and flushes second, so a new PDU can't overtake older ones still held. The bytes
// are copied, which lets callers pass stack buffers.
void send(bearer* b, const uint8_t* pdu, size_t len) {
    b->backlog.emplace_back(pdu, pdu + len);
    flush(b);
}

void for_each_bearer(const std::function<void(bearer*)>& fn) {
    std::vector<bearer*> all = bearers;
    for (bearer* b : all) {
        fn(b);
    }
}

namespace {

struct completion {
    bt_gatt_complete_func_t func;
    void* user_data;
};

// Runs on the air's side without the GATT lock: the record carries all it
// needs. A PDU the link's end dropped completes nothing.
void sent(tn_bt_link* link, void* user) {
    auto* c = static_cast<completion*>(user);
    if (link != nullptr) {
        c->func(link->conn, c->user_data);
    }
    // Freed for a dropped PDU too: once the send is accepted, this callback is the record's only
    // owner.
    delete c;
}

}  // namespace

// Goes past the backlog: nothing is held for a retry, and the caller gets the error, a full pool
// included.
int send_now(bearer* b, const uint8_t* pdu, size_t len, bt_gatt_complete_func_t func, void* user_data) {
    if (!func) {
        return tn_bt_link_send_att(b->link, pdu, uint16_t(len));
    }
    auto* c = new completion{func, user_data};
    int r = tn_bt_link_send_att_cb(b->link, pdu, uint16_t(len), sent, c);
    if (r < 0) {
        delete c;
    }
    return r;
}

void run_procedure(bearer* b, std::function<void()> setup) {
    // The queue is checked as well as the client: a done callback runs with the client finished
    // but older calls perhaps still waiting, and a new one must line up behind them.
    if (tn_att::client_busy(&b->client) || !b->waiting.empty()) {
        b->waiting.push_back(std::move(setup));
        return;
    }
    start(b, setup);
}

void set_mtu(bearer* b, uint16_t mtu) {
    b->link->att_mtu = mtu;
    b->server.mtu = mtu;
    b->client.mtu = mtu;
    for (bt_gatt_cb* cb : mtu_listeners) {
        if (cb->att_mtu_updated) {
            cb->att_mtu_updated(b->link->conn, mtu, mtu);
        }
    }
}

}  // namespace tn_gatt

using namespace tn_gatt;

void tn_bt_att_link_up(tn_bt_link* link) {
    std::lock_guard<std::recursive_mutex> g(lock());
    ensure_builtin();
    auto* b = new bearer{};
    b->link = link;
    tn_att::server_init(&b->server, database(), link);
    tn_att::client_init(&b->client, TN_BT_ATT_MTU_MAX, on_found, on_data, on_done, b);
    link->att = b;
    link->att_mtu = tn_att::DEFAULT_MTU;
    bearers.push_back(b);
}

void tn_bt_att_link_down(tn_bt_link* link) {
    std::lock_guard<std::recursive_mutex> g(lock());
    auto* b = static_cast<bearer*>(link->att);
    if (!b) {
        return;
    }
    end_everything(b);
    // Callbacks above still needed the bearer. From here it is unhooked from the link and the list
    // before the delete, so neither bearer_of nor retry_all can reach it.
    link->att = nullptr;
    bearers.erase(std::remove(bearers.begin(), bearers.end(), b), bearers.end());
    ccc_forget(&link->remote);
    delete b;
}

void tn_bt_att_receive(tn_bt_link* link, const uint8_t* pdu, uint16_t len) {
    std::lock_guard<std::recursive_mutex> g(lock());
    dispatch(static_cast<bearer*>(link->att), pdu, len, answer, deliver_value, serve);
}

void tn_bt_att_security_changed(tn_bt_link* link) {
    std::lock_guard<std::recursive_mutex> g(lock());
    if (link->att && link->bonded && link->security >= BT_SECURITY_L2) {
        ccc_restore(link->conn, link);
    }
}

void tn_bt_att_bond_deleted(uint8_t, const bt_addr_le_t* peer) {
    std::lock_guard<std::recursive_mutex> g(lock());
    ccc_forget(peer);
}

void tn_bt_att_reset(void) {
    std::lock_guard<std::recursive_mutex> g(lock());
    // No link is left: what remains of a bearer belongs to none.
    for (bearer* b : bearers) {
        delete b;
    }
    bearers.clear();
    forget_services();
    forget_peer_bearers();
}

extern "C" {

void bt_gatt_cb_register(bt_gatt_cb* cb) {
    std::lock_guard<std::recursive_mutex> g(lock());
    if (std::find(mtu_listeners.begin(), mtu_listeners.end(), cb) == mtu_listeners.end()) {
        mtu_listeners.push_back(cb);
    }
}

uint16_t bt_gatt_get_mtu(bt_conn* conn) {
    std::lock_guard<std::recursive_mutex> g(lock());
    bearer* b = bearer_of(conn);
    return b ? b->link->att_mtu.load() : 0;
}

int bt_gatt_exchange_mtu(bt_conn* conn, bt_gatt_exchange_params* params) {
    std::lock_guard<std::recursive_mutex> g(lock());
    bearer* b = bearer_of(conn);
    if (!b) {
        return -ZEPHYR_ENOTCONN;
    }
    if (b->mtu_exchanged) {
        return -ZEPHYR_EALREADY;
    }
    // Set when queued, not when answered, so a second call is refused while the first is in
    // flight, and also after it failed.
    b->mtu_exchanged = true;
    run_procedure(b, [b, params] {
        b->client.proc = tn_att::procedure::mtu;
        b->done = [b, params](tn_att::error status, uint16_t) {
            if (status == tn_att::OK) {
                // Done before the callback, so bt_gatt_get_mtu already gives the new value there.
                set_mtu(b, b->client.mtu);
            }
            if (params && params->func) {
                params->func(b->link->conn, status, params);
            }
        };
    });
    return 0;
}

}  // extern "C"
