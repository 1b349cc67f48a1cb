// A small air for the GATT units in place of the host's: links joined in
// memory, one thread that carries PDUs both ways (the host's receive queue
// and the peers' thread at once), a transmit pool a test can hold shut, and a
// bond store in memory.
#include "tests/unit/gatt/air_stub.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <thread>

// Both ends of each link queue their PDUs here, and one thread hands each PDU to the ATT layer at
// the opposite end. That thread runs posted tasks ahead of waiting PDUs and drops the mutex around
// every call out, so handlers may queue or post more. The mutex covers the queues, the pool and
// the bonds, and the condition variable announces changes to the thread and to settle. Connecting,
// encrypting and disconnecting run as tasks whose caller waits, so they must not be called from
// the air's own thread, which would wait for itself.
struct bt_conn {
    tn_bt_link link;
    bool up;
};

namespace {

// Holds its own copy of the bytes, so the sender's buffer is free again once queue returns. The
// link is only borrowed.
struct pdu {
    tn_bt_link* link;
    bool from_board;
    std::vector<uint8_t> bytes;
    tn_bt_sent_fn sent;
    void* user;
};

// Never destroyed: the air's thread outlives main.
std::mutex& m = *new std::mutex;
std::condition_variable& cv = *new std::condition_variable;
std::deque<std::function<void()>>& tasks = *new std::deque<std::function<void()>>;
std::deque<pdu>& in_flight = *new std::deque<pdu>;
// Stops deliveries only; posted tasks still run, so a link can be taken down while the air is
// held.
bool held = false;
bool busy = false;  // a task or delivery is running
// Free transmit slots, shared by both links and both directions. Queueing takes one, and delivery
// or the loss of the link gives it back.
int pool = TN_BT_TX_POOL;
std::map<std::string, std::vector<tn_bt_ccc_record>>& bonds = *new std::map<std::string, std::vector<tn_bt_ccc_record>>;
bt_conn conns[2];

std::string key(const bt_addr_le_t* a) {
    // The raw address may contain zero bytes, so the length is passed explicitly.
    return std::string(reinterpret_cast<const char*>(a), sizeof *a);
}

void air_main() {
    std::unique_lock<std::mutex> g(m);
    for (;;) {
        cv.wait(g, [] { return !tasks.empty() || (!held && !in_flight.empty()); });
        if (!tasks.empty()) {
            std::function<void()> fn = std::move(tasks.front());
            tasks.pop_front();
            // Set before the mutex is released; otherwise settle could find the queues empty while
            // the task is still running.
            busy = true;
            g.unlock();
            fn();
            g.lock();
            busy = false;
            cv.notify_all();
            continue;
        }
        pdu p = std::move(in_flight.front());
        in_flight.pop_front();
        // The slot is returned before the delivery, so a handler can queue its answer even if the
        // pool was full.
        pool++;
        busy = true;
        g.unlock();
        if (p.from_board) {
            tn_bt_peer_att_receive(p.link, p.bytes.data(), uint16_t(p.bytes.size()));
        } else {
            tn_bt_att_receive(p.link, p.bytes.data(), uint16_t(p.bytes.size()));
        }
        // Runs after the receiver has handled the PDU, again without the mutex, so the callback
        // may send the next one.
        if (p.sent) {
            p.sent(p.link, p.user);
        }
        g.lock();
        busy = false;
        cv.notify_all();
    }
}

void post(std::function<void()> fn) {
    static std::once_flag once;
    // The first post starts the thread, which then runs detached until the process ends.
    std::call_once(once, [] { std::thread(air_main).detach(); });
    std::lock_guard<std::mutex> g(m);
    tasks.push_back(std::move(fn));
    cv.notify_all();
}

// Every refusal happens before a slot is taken, so after an error there is nothing to undo. A link
// that is down is reported ahead of an oversized PDU, and that ahead of an empty pool.
int queue(tn_bt_link* link, bool from_board, const uint8_t* bytes, uint16_t len, tn_bt_sent_fn sent, void* user) {
    std::lock_guard<std::mutex> g(m);
    if (!link->conn->up) {
        return -ENOTCONN;
    }
    if (len > TN_BT_ATT_MTU_MAX) {
        return -EMSGSIZE;
    }
    if (pool == 0) {
        return -ENOMEM;
    }
    pool--;
    in_flight.push_back({link, from_board, {bytes, bytes + len}, sent, user});
    cv.notify_all();
    return 0;
}

}  // namespace

namespace air {

void on_air(std::function<void()> fn) {
    // The task shares ownership of the promise, because the waiter may wake and return while
    // set_value is still finishing.
    auto done = std::make_shared<std::promise<void>>();
    post([fn, done] {
        fn();
        done->set_value();
    });
    done->get_future().wait();
}

bt_conn* connect(int index, uint8_t peer_last_byte, bool bonded, uint16_t mtu_wish) {
    bt_conn* c = &conns[index];
    on_air([&] {
        c->link.conn = c;
        c->link.handle = uint16_t(index);
        c->link.remote = {BT_ADDR_LE_RANDOM, {{1, 2, 3, 4, 5, peer_last_byte}}};
        // The peer pointer is just the connection under another type; tn_bt_peer_name casts it
        // back to tell the links apart.
        c->link.peer = reinterpret_cast<tn_bt_peer*>(c);
        c->link.peer_mtu_wish = mtu_wish;
        c->link.security = BT_SECURITY_L1;
        c->link.has_keys = bonded;
        c->link.bonded = bonded;
        c->link.att_mtu = 23;
        {
            std::lock_guard<std::mutex> g(m);
            // The link must be up before the ATT ends hear of it, since queue refuses anything
            // they send earlier.
            c->up = true;
        }
        tn_bt_att_link_up(&c->link);
        tn_bt_peer_att_link_up(&c->link);
    });
    return c;
}

void encrypt(bt_conn* c) {
    on_air([c] {
        c->link.security = BT_SECURITY_L2;
        c->link.has_keys = true;
        tn_bt_att_security_changed(&c->link);
    });
}

void disconnect(bt_conn* c) {
    on_air([c] {
        {
            std::lock_guard<std::mutex> g(m);
            // From here on queue refuses the link. The erased PDUs give their slots back, and
            // their sent callbacks do not run.
            c->up = false;
            // What the link still held goes down with it.
            pool += int(std::erase_if(in_flight, [c](const pdu& p) { return p.link == &c->link; }));
        }
        tn_bt_att_link_down(&c->link);
        tn_bt_peer_att_link_down(&c->link);
    });
}

void hold(bool on) {
    std::lock_guard<std::mutex> g(m);
    held = on;
    cv.notify_all();
}

void settle() {
    std::unique_lock<std::mutex> g(m);
    // While the air is held, queued PDUs are not waited for, as they could not move and the wait
    // would not end.
    cv.wait(g, [] { return !busy && tasks.empty() && (held || in_flight.empty()); });
}

std::vector<tn_bt_ccc_record> bond_of(bt_conn* c) {
    std::lock_guard<std::mutex> g(m);
    return bonds[key(&c->link.remote)];
}

// Refills the pool outright, so no PDU may still be in flight: its delivery would add another slot
// on top. Links and the hold are left as they are.
void reset() {
    std::lock_guard<std::mutex> g(m);
    bonds.clear();
    pool = TN_BT_TX_POOL;
}

}  // namespace air

tn_bt_link* tn_bt_conn_link(const bt_conn* conn) {
    return conn && conn->up ? const_cast<tn_bt_link*>(&conn->link) : nullptr;
}

void tn_bt_link_foreach(const std::function<void(tn_bt_link*)>& fn) {
    for (bt_conn& c : conns) {
        if (c.up) {
            fn(&c.link);
        }
    }
}

int tn_bt_link_send_att(tn_bt_link* link, const uint8_t* p, uint16_t len) {
    return queue(link, true, p, len, nullptr, nullptr);
}
int tn_bt_link_send_att_cb(tn_bt_link* link, const uint8_t* p, uint16_t len, tn_bt_sent_fn sent, void* user) {
    return queue(link, true, p, len, sent, user);
}
int tn_bt_peer_send_att(tn_bt_link* link, const uint8_t* p, uint16_t len) {
    return queue(link, false, p, len, nullptr, nullptr);
}
int tn_bt_peer_send_att_cb(tn_bt_link* link, const uint8_t* p, uint16_t len, tn_bt_sent_fn sent, void* user) {
    return queue(link, false, p, len, sent, user);
}
// Both submit functions feed the same queue, so their tasks run one at a time in the order posted.
void tn_bt_rx_submit(std::function<void()> fn) {
    post(std::move(fn));
}
void tn_bt_peer_submit(std::function<void()> fn) {
    post(std::move(fn));
}

const char* tn_bt_peer_name(const tn_bt_peer* peer) {
    return reinterpret_cast<const bt_conn*>(peer) == &conns[0] ? "central" : "other";
}

int tn_bt_bond_ccc_store(uint8_t, const bt_addr_le_t* peer, const tn_bt_ccc_record* records, size_t count) {
    std::lock_guard<std::mutex> g(m);
    // Replaces the peer's whole list; a count of zero leaves it empty.
    bonds[key(peer)].assign(records, records + count);
    return 0;
}

size_t tn_bt_bond_ccc_load(uint8_t, const bt_addr_le_t* peer, tn_bt_ccc_record* out, size_t max) {
    std::lock_guard<std::mutex> g(m);
    const std::vector<tn_bt_ccc_record>& r = bonds[key(peer)];
    // Copies no more than the caller has room for and returns the number copied, which is zero for
    // a peer without records.
    size_t n = std::min(max, r.size());
    std::copy(r.begin(), r.begin() + long(n), out);
    return n;
}

const char* bt_get_name(void) {
    return "ZINNWORTH1234";
}

int bt_uuid_cmp(const bt_uuid* a, const bt_uuid* b) {
    tn_att::uuid x = tn_gatt::att_uuid(a);
    tn_att::uuid y = tn_gatt::att_uuid(b);
    // The result tells only equal from different; the 1 implies no ordering.
    return tn_att::uuid_equal(x, y) ? 0 : 1;
}
