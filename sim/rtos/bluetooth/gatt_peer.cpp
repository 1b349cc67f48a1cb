// The peers' end of each link's ATT bearer. Its state is touched only on the
// peers' thread; callers elsewhere hand their work over and wait for the
// answer. The values a peer received and the tables it serves are shared
// with callers under locks of their own.
#include "sim/rtos/bluetooth/gatt_peer.h"

#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <utility>

#include "sim/rtos/bluetooth/gatt_internal.h"

using namespace tn_gatt_peer;

namespace {

// Makes each link's peer end an ATT client and server at once. Link-up builds the bearer, hangs it
// on the link and lists it; link-down aborts its client and frees it. run hands a request to the
// peers' thread, where start sends the first PDU; received responses then go through answer until
// on_done fulfils the promise run waits on. Requests go to serve, and notifications and
// indications to keep_value, where take_values collects them. PDUs leave through the backlog,
// except those of send_raw.
struct peer_bearer {
    tn_bt_link* link;
    std::string name;
    std::shared_ptr<tn_att::table> table;  // kept alive while it is served
    tn_att::server server;
    tn_att::client client;
    tn_gatt::outbox backlog;
    std::vector<uint8_t> writing;  // a write's bytes until its procedure ends
    std::shared_ptr<outcome> out;
    std::shared_ptr<std::promise<outcome>> done;
};

// Peers' thread only.
std::vector<peer_bearer*>& bearers = *new std::vector<peer_bearer*>;
// One work item is enough for all bearers, since retry_all flushes every backlog whichever of them
// asked.
k_work_delayable retry_work;
bool retry_ready = false;

// Made with new and never freed, so a thread still running at exit does not meet a destroyed lock
// or map.
std::mutex& tables_lock = *new std::mutex;
std::map<std::string, std::shared_ptr<tn_att::table>>& tables = *new std::map<std::string, std::shared_ptr<tn_att::table>>;

std::mutex& values_lock = *new std::mutex;
std::condition_variable& values_came = *new std::condition_variable;
std::map<std::string, std::vector<value_event>>& values = *new std::map<std::string, std::vector<value_event>>;

bool none_next(void*, uint16_t, tn_att::attr_info*) {
    return false;
}
int none_access(void*, void*, uint16_t, uint16_t, uint8_t*, uint16_t) {
    return -tn_att::INVALID_HANDLE;
}
int none_write(void*, void*, uint16_t, uint16_t, const uint8_t*, uint16_t, uint8_t) {
    return -tn_att::INVALID_HANDLE;
}
const tn_att::database no_database = {none_next, none_access, none_write, nullptr};

peer_bearer* find(const std::string& name) {
    for (peer_bearer* p : bearers) {
        if (p->name == name) {
            return p;
        }
    }
    return nullptr;
}

void flush(peer_bearer* p);

// Runs on the system work queue, so it hands the flushing to the peers' thread, which alone may
// touch the bearers.
void retry_all(k_work*) {
    tn_bt_peer_submit([] {
        for (peer_bearer* p : bearers) {
            flush(p);
        }
    });
}

void flush(peer_bearer* p) {
    if (!tn_gatt::outbox_flush(&p->backlog, p->link, tn_bt_peer_send_att)) {
        tn_gatt::retry_soon(&retry_work, &retry_ready, retry_all);
    }
}

void send(peer_bearer* p, const uint8_t* pdu, size_t len) {
    p->backlog.emplace_back(pdu, pdu + len);
    flush(p);
}

// Runs `fn` on the peers' thread and waits for its result.
template <typename T>
T on_peers(std::function<T()> fn, int wait_ms, T late) {
    // Shared with the submitted work, which may run after the caller gave up and then still needs
    // a promise to fulfil. A timeout does not cancel that work.
    auto result = std::make_shared<std::promise<T>>();
    std::future<T> f = result->get_future();
    tn_bt_peer_submit([result, fn] { result->set_value(fn()); });
    if (f.wait_for(std::chrono::milliseconds(wait_ms)) != std::future_status::ready) {
        return late;
    }
    return f.get();
}

bool on_found(void* ctx, const tn_att::discovered& d) {
    static_cast<peer_bearer*>(ctx)->out->found.push_back(d);
    return true;
}

// Appends, so a value may come in pieces: calls with 22 and 5 bytes leave 27 in the outcome.
bool on_data(void* ctx, const uint8_t* data, size_t len, uint16_t) {
    std::vector<uint8_t>& v = static_cast<peer_bearer*>(ctx)->out->value;
    v.insert(v.end(), data, data + len);
    return true;
}

void on_done(void* ctx, tn_att::error status, uint16_t handle) {
    auto* p = static_cast<peer_bearer*>(ctx);
    // serve copies the MTU the other way; an exchange may start from either end, and both halves
    // must agree on the result.
    p->server.mtu = p->client.mtu;
    // Moved out before the promise is fulfilled, so the bearer holds nothing of this procedure
    // once the caller wakes.
    std::shared_ptr<outcome> out = std::move(p->out);
    std::shared_ptr<std::promise<outcome>> done = std::move(p->done);
    out->status = status;
    out->error_handle = status ? handle : 0;
    out->mtu = p->client.mtu;
    done->set_value(*out);
}

void keep_value(peer_bearer* p, const uint8_t* pdu, size_t len) {
    {
        std::lock_guard<std::mutex> g(values_lock);
        // Byte 0 is the opcode, bytes 1 and 2 the little-endian handle, the rest the value: 1B 2A
        // 00 64 notifies handle 0x002A with the one byte 64. The length is not tested here, so the
        // caller's check must have passed.
        values[p->name].push_back({pdu[0], tn_att::get16(pdu + 1), {pdu + 3, pdu + len}});
    }
    values_came.notify_all();
    if (pdu[0] == tn_att::INDICATE) {
        const uint8_t confirm = tn_att::CONFIRM;
        send(p, &confirm, 1);
    }
}

void serve(peer_bearer* p, const uint8_t* pdu, size_t len) {
    // Read anew for each PDU, because the link's security may change while it is up.
    p->server.sec = {p->link->security.load(), p->link->has_keys.load()};
    uint8_t rsp[tn_att::MAX_MTU];
    size_t n = tn_att::serve(&p->server, pdu, len, rsp);
    if (n) {
        send(p, rsp, n);
    }
    p->client.mtu = p->server.mtu;
}

void answer(peer_bearer* p, const uint8_t* pdu, size_t len) {
    uint8_t req[tn_att::MAX_MTU];
    size_t n = tn_att::client_response(&p->client, pdu, len, req);
    if (n) {
        send(p, req, n);
    }
}

void start(peer_bearer* p, const request& r, std::shared_ptr<std::promise<outcome>> done) {
    tn_att::client& c = p->client;
    c.proc = r.proc;
    c.start = r.start;
    c.end = r.end;
    c.filtered = r.filtered;
    c.filter = r.filter;
    c.handle = r.handle;
    c.offset = 0;
    // The client gets only a pointer to the bytes, and r goes away with the submitted work, so the
    // bearer keeps its own copy.
    p->writing = r.data;
    c.data = p->writing.data();
    c.len = uint16_t(p->writing.size());
    p->out = std::make_shared<outcome>();
    p->done = std::move(done);
    uint8_t req[tn_att::MAX_MTU];
    send(p, req, tn_att::client_start(&c, req));
}

}  // namespace

void tn_bt_peer_att_link_up(tn_bt_link* link) {
    auto* p = new peer_bearer{};
    p->link = link;
    p->name = tn_bt_peer_name(link->peer);
    {
        std::lock_guard<std::mutex> g(tables_lock);
        auto it = tables.find(p->name);
        // The bearer's own reference: set_table may replace or erase the entry while the server
        // still points into this table.
        p->table = it == tables.end() ? nullptr : it->second;
    }
    uint16_t wish = link->peer_mtu_wish ? link->peer_mtu_wish : tn_att::DEFAULT_MTU;
    tn_att::server_init(&p->server, p->table ? &p->table->db : &no_database, link);
    p->server.rx_mtu = wish;
    tn_att::client_init(&p->client, wish);
    p->client.on_found = on_found;
    p->client.on_data = on_data;
    p->client.on_done = on_done;
    p->client.ctx = p;
    link->peer_att = p;
    bearers.push_back(p);
}

void tn_bt_peer_att_link_down(tn_bt_link* link) {
    auto* p = static_cast<peer_bearer*>(link->peer_att);
    if (!p) {
        return;
    }
    // Must come while p is alive, because the client's callbacks take it as their context. A
    // procedure dropped without on_done would leave run waiting out its full wait_ms.
    tn_att::client_abort(&p->client, tn_att::UNLIKELY);
    link->peer_att = nullptr;
    bearers.erase(std::remove(bearers.begin(), bearers.end(), p), bearers.end());
    delete p;
}

void tn_bt_peer_att_receive(tn_bt_link* link, const uint8_t* pdu, uint16_t len) {
    auto* p = static_cast<peer_bearer*>(link->peer_att);
    if (!p || len == 0) {
        return;
    }
    switch (tn_att::kind_of(pdu[0])) {
        case tn_att::kind::response: answer(p, pdu, len); break;
        case tn_att::kind::notification:
        case tn_att::kind::indication:
            if (tn_att::check(pdu, len) == tn_att::OK) {
                keep_value(p, pdu, len);
            }
            break;
        case tn_att::kind::confirmation: break;
        default: serve(p, pdu, len); break;
    }
}

namespace tn_gatt_peer {

void set_table(const std::string& peer, std::shared_ptr<tn_att::table> table) {
    std::lock_guard<std::mutex> g(tables_lock);
    if (table) {
        tables[peer] = std::move(table);
    } else {
        tables.erase(peer);
    }
}

// A procedure the other end refused still has err 0, with the ATT error in status. After
// -ETIMEDOUT the procedure may still be running, so the next run can get -EBUSY.
outcome run(const std::string& peer, const request& r, int wait_ms) {
    auto done = std::make_shared<std::promise<outcome>>();
    std::future<outcome> f = done->get_future();
    tn_bt_peer_submit([peer, r, done] {
        peer_bearer* p = find(peer);
        if (!p || tn_att::client_busy(&p->client)) {
            outcome o;
            o.err = p ? -EBUSY : -ENOTCONN;
            done->set_value(o);
            return;
        }
        start(p, r, done);
    });
    if (f.wait_for(std::chrono::milliseconds(wait_ms)) != std::future_status::ready) {
        outcome o;
        o.err = -ETIMEDOUT;
        return o;
    }
    return f.get();
}

int write_command(const std::string& peer, uint16_t handle, const std::vector<uint8_t>& value, int wait_ms) {
    // One opcode byte and two handle bytes come first: a 5-byte value makes an 8-byte PDU.
    std::vector<uint8_t> pdu(3 + value.size());
    tn_att::encode_value_pdu(pdu.data(), tn_att::WRITE_CMD, handle, value.data(), value.size());
    return send_raw(peer, pdu, wait_ms);
}

int send_raw(const std::string& peer, const std::vector<uint8_t>& pdu, int wait_ms) {
    return on_peers<int>(
        [peer, pdu] {
            peer_bearer* p = find(peer);
            // Skips the backlog, so the caller sees -ENOMEM or -EAGAIN itself, and the PDU may
            // overtake others still waiting there.
            return p ? tn_bt_peer_send_att(p->link, pdu.data(), uint16_t(pdu.size())) : -ENOTCONN;
        },
        wait_ms, -ETIMEDOUT);
}

std::vector<value_event> take_values(const std::string& peer, size_t count, int wait_ms) {
    std::unique_lock<std::mutex> g(values_lock);
    // The wait's result is ignored: after a timeout the caller gets what came, perhaps nothing. A
    // count of 0 does not wait at all.
    values_came.wait_for(g, std::chrono::milliseconds(wait_ms), [&] { return values[peer].size() >= count; });
    return std::exchange(values[peer], {});
}

std::vector<std::vector<uint8_t>> writes_to(const std::string& peer, uint16_t handle, int wait_ms) {
    using writes = std::vector<std::vector<uint8_t>>;
    // Runs on the peers' thread because serve handles incoming writes there. It reads the table
    // set now, which differs from the one a live link serves if set_table came after link-up.
    return on_peers<writes>(
        [peer, handle] {
            std::lock_guard<std::mutex> g(tables_lock);
            auto it = tables.find(peer);
            tn_att::table_attr* a = it == tables.end() ? nullptr : tn_att::table_find(it->second.get(), handle);
            return a ? a->writes : writes{};
        },
        wait_ms, writes{});
}

}  // namespace tn_gatt_peer
