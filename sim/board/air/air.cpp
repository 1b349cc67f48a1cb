// The air's thread: advertising events, scanning, the start of links and
// their connection events, in board time. Each pass runs whatever is due
// with the air's lock held, collecting what must run without it (reports to
// the host, peer hooks), then runs that and sleeps until the next thing due.
#include "sim/board/air/air.h"

#include <algorithm>
#include <future>
#include <thread>

#include "sim/board/air/air_internal.h"
#include "sim/board/air/btsnoop.h"
#include "sim/rtos/bluetooth/att_pdu.h"
#include "sim/rtos/sim_kernel.h"
#include "zephyr/bluetooth/bluetooth.h"
#include "zephyr/bluetooth/hci.h"

namespace tn_air {

// Guards the board's radio, the links and the peers' state that the air works on. Functions here
// that take a link or an after list expect it to be held, while the public tn_air_ functions take
// it themselves.
std::mutex& mu = *new std::mutex;  // outlives main: the air's thread is detached
std::condition_variable& changed = *new std::condition_variable;

namespace {

constexpr int64_t unit_625us = 625'000;
constexpr int64_t unit_1250us = 1'250'000;
constexpr int64_t unit_10ms = 10'000'000;
constexpr int64_t never = INT64_MAX;

// The board's side of the air, all under mu. Times are board nanoseconds, and never marks a
// deadline that is not set. pool_used counts the frames queued on all links toward peers, one
// buffer each whatever their length; pool_held withholds further buffers without any frame behind
// them.
struct board_radio {
    bool advertising = false;
    tn_air_adv_params adv;
    bt_addr_le_t addr{};
    std::vector<uint8_t> ad, sd;
    int64_t next_adv = 0;
    bool scanning = false;
    tn_air_scan_params scan;
    int64_t scan_start = 0;
    int64_t scan_end = never;
    bool initiating = false;
    bt_addr_le_t target{};
    int64_t initiate_end = never;
    uint16_t conn_interval = 24;
    int pool_used = 0;
    int pool_held = 0;
    int8_t tx_power = 0;
};

board_radio board;
std::vector<std::unique_ptr<link_state>>& links = *new std::vector<std::unique_ptr<link_state>>;
uint16_t next_handle = 1;
bool thread_started;
uint64_t generation;  // counts the air's starts over
// Held while work collected under the lock runs, and while a peer hook runs,
// so an air that starts over never overlaps them.
std::mutex& after_mu = *new std::mutex;
// Locks nest in the order after_mu, peer_run_mu, mu, peer_mu, as tn_air_reset takes them. Taking
// them the other way round could deadlock.
std::mutex& peer_run_mu = *new std::mutex;

// The peers' thread: peer hooks in order.
std::mutex& peer_mu = *new std::mutex;
std::condition_variable& peer_cv = *new std::condition_variable;
std::deque<std::function<void()>>& peer_work = *new std::deque<std::function<void()>>;

// A hook is taken off the queue only under the run lock: an air that starts
// over in between clears it, so no hook outlives the links it names.
[[noreturn]] void peer_main() {
    for (;;) {
        {
            // peer_mu is dropped again once there is work, because the run lock has to be taken
            // before it. The queue may be emptied in that gap, hence the second check below.
            std::unique_lock<std::mutex> lk(peer_mu);
            peer_cv.wait(lk, [] { return !peer_work.empty(); });
        }
        std::lock_guard<std::mutex> run(peer_run_mu);
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> lk(peer_mu);
            if (peer_work.empty()) {
                continue;
            }
            fn = std::move(peer_work.front());
            peer_work.pop_front();
        }
        // Runs with peer_mu and mu free, so a hook may submit further hooks or send on a link.
        // Only the run lock is held.
        fn();
        changed.notify_all();
    }
}

int64_t now() {
    return tn_sim_board_ns();
}

// The added 4 bytes are the L2CAP header. The division rounds up, so a frame one byte over a
// payload costs two PDUs of an event's budget.
int frame_pdus(const frame& f) {
    return static_cast<int>((f.data.size() + 4 + TN_BT_LL_PAYLOAD - 1) / TN_BT_LL_PAYLOAD);
}

// The window opens at the start of each interval, counted from the scan's start: interval 160 and
// window 80 hear the first 50 ms of every 100 ms. The interval must not be 0, as it is the
// divisor.
bool hears(const tn_air_scan_params& s, int64_t start, int64_t t) {
    int64_t interval = s.interval * unit_625us;
    return (t - start) % interval < s.window * unit_625us;
}

std::vector<uint8_t> addr_bytes(const bt_addr_le_t& a) {
    return std::vector<uint8_t>(a.a.val, a.a.val + 6);
}

void log_adv_report(uint8_t type, const bt_addr_le_t& a, const std::vector<uint8_t>& data, int8_t rssi) {
    std::vector<uint8_t> p{0x02, 1, type, a.type};
    auto b = addr_bytes(a);
    p.insert(p.end(), b.begin(), b.end());
    p.push_back(static_cast<uint8_t>(data.size()));
    p.insert(p.end(), data.begin(), data.end());
    p.push_back(static_cast<uint8_t>(rssi));
    tn_btsnoop_event(0x3e, p);
}

// Writes the link's times back in HCI units, low byte first: a supervision time of 4 s is 400
// units of 10 ms, logged as 0x90 0x01.
void log_conn_complete(const link_state& l, const bt_addr_le_t& peer) {
    std::vector<uint8_t> p{0x01, 0x00, static_cast<uint8_t>(l.handle), static_cast<uint8_t>(l.handle >> 8),
                           l.board_role, peer.type};
    auto b = addr_bytes(peer);
    p.insert(p.end(), b.begin(), b.end());
    uint16_t interval = static_cast<uint16_t>(l.interval_ns / unit_1250us);
    uint16_t timeout = static_cast<uint16_t>(l.supervision_ns / unit_10ms);
    p.insert(p.end(), {static_cast<uint8_t>(interval), static_cast<uint8_t>(interval >> 8), 0, 0,
                       static_cast<uint8_t>(timeout), static_cast<uint8_t>(timeout >> 8), 0x00});
    tn_btsnoop_event(0x3e, p);
}

void peer_hook(std::function<void()> fn) {
    tn_bt_peer_submit(std::move(fn));
}

// Until the host's receive queue has run what is on it now (its link-up and
// the connected callbacks). A host that starts over drops the marker, and
// takes the air's run lock held here: the wait is bounded for that.
void wait_for_host_queue() {
    // Shared with the queued marker, so the promise still exists if the marker runs after the wait
    // below has given up.
    auto ran = std::make_shared<std::promise<void>>();
    std::future<void> f = ran->get_future();
    tn_bt_rx_submit([ran] { ran->set_value(); });
    f.wait_for(std::chrono::seconds(1));
}

// A new link between the board and `p`; the host gets its record after the lock.
void open_link(tn_bt_peer* p, uint8_t board_role, uint16_t interval, after_list& after) {
    auto l = std::make_unique<link_state>();
    // Handles 1 to 0x0EFF, as HCI allows, reused only after all the others.
    l->handle = next_handle;
    // Wraps without ever giving 0: after 0x0EFF the remainder is 0 and the next handle is 1.
    next_handle = static_cast<uint16_t>(next_handle % 0x0EFF + 1);
    l->peer = p;
    l->board_role = board_role;
    // Intervals below 6 units are raised to 6, which is 7.5 ms.
    l->interval_ns = std::max<int64_t>(interval, 6) * unit_1250us;
    l->supervision_ns = 4'000'000'000;
    l->next_event = now() + l->interval_ns;
    // The pointer stays good while the vector grows, because the vector owns the link through a
    // unique_ptr and moves only that.
    link_state* raw = l.get();
    links.push_back(std::move(l));
    p->link = raw;
    log_conn_complete(*raw, p->config.addr);
    bt_addr_le_t peer_addr = p->config.addr;
    uint16_t mtu = p->config.mtu;
    bool host_first = p->faults.host_runs_ahead;
    // raw cannot dangle here: links are erased only by the air's thread, which is the one running
    // this, and by tn_air_reset, which first waits for after_mu. Until the host's record is
    // stored, connection events carry nothing on the link.
    after.push_back([raw, p, board_role, interval, peer_addr, mtu, host_first] {
        tn_bt_link* host = tn_bt_ctrl_conn_complete(0, raw->handle, board_role, peer_addr, interval, p, mtu);
        if (host && host_first) {
            wait_for_host_queue();
        }
        std::lock_guard<std::mutex> g(mu);
        if (!host) {
            // Without a host record the link is only marked for closing; its next connection event
            // removes it and tells the peer that the connection limit was reached.
            request_end(raw, 0, BT_HCI_ERR_CONN_LIMIT_EXCEEDED);
            return;
        }
        raw->host = host;
        event(p, "connected", 0);
        peer_hook([host] { tn_bt_peer_att_link_up(host); });
    });
}

// Each queued frame gives back one buffer: frames toward the peer to the board's pool, frames
// toward the board to the peer's own.
void release_frames(link_state& l) {
    board.pool_used -= static_cast<int>(l.to_peer.size());
    l.peer->pool_used -= static_cast<int>(l.to_board.size());
    l.to_peer.clear();
    l.to_board.clear();
}

// The board's frames that never went: their senders get their records back.
void hand_back_unsent(const link_state& l, after_list& after) {
    for (const frame& f : l.to_peer) {
        if (f.sent) {
            tn_bt_sent_fn fn = f.sent;
            void* user = f.user;
            // A null link tells the sender that the frame did not go. The callback and its
            // argument are copied because the frame is destroyed before this runs, and the receive
            // queue makes the call as it does for a frame that was sent.
            after.push_back([=] { tn_bt_rx_submit([=] { fn(nullptr, user); }); });
        }
    }
}

// Destroys the link, so callers must not touch l afterwards. What the deferred work needs, the
// host record and the reason, is copied out first.
void close_link(link_state* l, after_list& after) {
    // Has to come before release_frames, which empties the queue this reads.
    hand_back_unsent(*l, after);
    release_frames(*l);
    tn_bt_peer* p = l->peer;
    p->link = nullptr;
    p->pairing_on = false;
    tn_btsnoop_event(0x05, {0x00, static_cast<uint8_t>(l->handle), static_cast<uint8_t>(l->handle >> 8),
                            l->board_reason});
    event(p, "disconnected", l->peer_reason);
    tn_bt_link* host = l->host;
    uint8_t reason = l->board_reason;
    // A link that never got its host record has nobody on the board's side to tell. The peer's end
    // is released in the same hook as its link-down, after it, so the peer's ATT code is finished
    // with the record by then.
    if (host) {
        after.push_back([host, reason] { tn_bt_ctrl_disconnected(host, reason); });
        peer_hook([host] {
            tn_bt_peer_att_link_down(host);
            tn_bt_ctrl_peer_end_released(host);
        });
    }
    links.erase(std::find_if(links.begin(), links.end(), [&](const auto& x) { return x.get() == l; }));
}

void sent_to_board_end(const frame& f, tn_bt_link* host, int64_t delay, after_list& after) {
    if (!f.sent) {
        return;
    }
    tn_bt_sent_fn fn = f.sent;
    void* user = f.user;
    if (delay > 0) {
        // The delay counts from the moment this deferred call runs, slightly later than the
        // connection event itself.
        after.push_back([=] { tn_bt_rx_submit_at(now() + delay, [=] { fn(host, user); }); });
    } else {
        after.push_back([=] { tn_bt_rx_submit([=] { fn(host, user); }); });
    }
}

// The most PDUs one connection event carried one way since the air started.
int most_pdus_in_an_event = 0;
// What the board put on the air against the host's contract, since the air started.
int oversized_notifications = 0;  // longer than the link's ATT MTU - 3
int oversized_adv_sets = 0;       // advertising or scan response data over 31 bytes

constexpr size_t adv_data_max = 31;

bool is_value_pdu(const frame& f) {
    return f.cid == TN_BT_CID_ATT && !f.data.empty() && (f.data[0] == tn_att::NOTIFY || f.data[0] == tn_att::INDICATE);
}

// Each direction reports its own leftover budget, so the maximum is for one way and not the sum of
// both.
void note_event_carried(int budget_left) {
    most_pdus_in_an_event = std::max(most_pdus_in_an_event, TN_BT_PDUS_PER_EVENT - budget_left);
}

void count_value(link_state& l, const frame& f) {
    if (!is_value_pdu(f)) {
        return;
    }
    // The ATT header of these PDUs is 3 bytes, so comparing the whole PDU with the MTU is the same
    // as comparing the value with MTU - 3: at MTU 23 a 20-byte value passes and a 21-byte one
    // counts.
    oversized_notifications += f.data.size() > l.host->att_mtu;
    tn_air_link_counts& c = l.counts;
    c.values++;
    c.last_value_event = c.events;
    // A negative number means that no value has been carried yet, so the first event is recorded
    // once and kept.
    if (c.first_value_event < 0) {
        c.first_value_event = c.events;
    }
}

void carry_to_peer(link_state& l, after_list& after) {
    int budget = TN_BT_PDUS_PER_EVENT;
    // A frame goes whole or not at all: one that exceeds the remaining budget waits for the next
    // event and holds back those behind it, which keeps the order. The lost_at test stops the loop
    // as soon as the drop below strikes.
    while (!l.to_peer.empty() && frame_pdus(l.to_peer.front()) <= budget && l.lost_at < 0) {
        frame f = std::move(l.to_peer.front());
        l.to_peer.pop_front();
        budget -= frame_pdus(f);
        board.pool_used--;
        count_value(l, f);
        tn_btsnoop_acl(tn_hci_dir::to_controller, l.handle, f.cid, f.data.data(), f.data.size());
        sent_to_board_end(f, l.host, l.peer->faults.delay_completions_ns, after);
        tn_bt_link* host = l.host;
        tn_bt_peer* p = l.peer;
        if (f.cid == TN_BT_CID_ATT) {
            // The bytes are copied into the hook, since the frame ends with this pass of the loop.
            // ATT is handled later on the peers' thread, whereas SMP is handled right here under
            // the lock.
            peer_hook([host, data = f.data] { tn_bt_peer_att_receive(host, data.data(), uint16_t(data.size())); });
        } else if (f.cid == TN_BT_CID_SMP) {
            peer_smp_receive(p, f.data);
        }
        int drop = l.peer->faults.drop_after_pdus;
        // Counts frames, not link-layer PDUs: with a limit of 3 the third frame still arrives and
        // then the link goes silent. Sends are refused from then on, and the link closes once the
        // supervision time has passed.
        if (drop > 0 && ++l.pdus_to_peer >= drop) {
            l.lost_at = now() + l.supervision_ns;
            event(p, "dropped", 0);
        }
    }
    note_event_carried(budget);
}

void carry_to_board(link_state& l, after_list& after) {
    int budget = TN_BT_PDUS_PER_EVENT;
    while (!l.to_board.empty() && frame_pdus(l.to_board.front()) <= budget) {
        frame f = std::move(l.to_board.front());
        l.to_board.pop_front();
        budget -= frame_pdus(f);
        l.peer->pool_used--;
        tn_btsnoop_acl(tn_hci_dir::to_host, l.handle, f.cid, f.data.data(), f.data.size());
        tn_bt_link* host = l.host;
        // Deferred so that the host's receive code runs without mu and can answer with
        // tn_air_send, which takes it.
        after.push_back([host, cid = f.cid, data = f.data] { tn_bt_ctrl_receive(host, cid, data); });
        if (f.sent) {
            // The sender of these frames is the peer, so its completion goes to the peers' thread
            // and not to the host's queue.
            peer_hook([host, fn = f.sent, user = f.user] { fn(host, user); });
        }
    }
    note_event_carried(budget);
}

void log_encryption(const link_state& l, uint8_t status) {
    tn_btsnoop_event(0x08, {status, static_cast<uint8_t>(l.handle), static_cast<uint8_t>(l.handle >> 8),
                            uint8_t(status == 0)});
}

// The board began encryption with `l.key`: the peer must hold the same key.
void encrypt_by_board(link_state& l, after_list& after) {
    uint8_t peer_has[16];
    // The comparison runs only when peer_key succeeded, so the uninitialised buffer is not read
    // when the peer has no key.
    bool ok = peer_key(l.peer, board.addr, peer_has) && std::equal(l.key, l.key + 16, peer_has);
    uint8_t status = ok ? 0 : BT_HCI_ERR_PIN_OR_KEY_MISSING;
    log_encryption(l, status);
    peer_encrypted(l.peer, board.addr, ok);
    tn_bt_link* host = l.host;
    after.push_back([host, status] { tn_bt_ctrl_encrypted(host, status); });
}

// A peer central began encryption: the board's host looks its key up.
void encrypt_by_peer(link_state& l, after_list& after) {
    tn_bt_link* host = l.host;
    link_state* raw = &l;
    std::vector<uint8_t> key(l.key, l.key + 16);
    uint16_t handle = l.handle;
    // The key lookup calls into the host, so it runs without mu. Key and handle are copied, and
    // raw is only compared with the live links until it is found among them.
    after.push_back([host, raw, key, handle] {
        uint8_t board_has[16];
        bool ok = tn_bt_ctrl_ltk_request(host, board_has) && std::equal(key.begin(), key.end(), board_has);
        uint8_t status = ok ? 0 : BT_HCI_ERR_PIN_OR_KEY_MISSING;
        tn_bt_ctrl_encrypted(host, status);
        std::lock_guard<std::mutex> g(mu);
        tn_btsnoop_event(0x08, {status, static_cast<uint8_t>(handle), static_cast<uint8_t>(handle >> 8),
                                uint8_t(ok)});
        auto alive = std::find_if(links.begin(), links.end(), [&](const auto& x) { return x.get() == raw; });
        if (alive != links.end()) {
            peer_encrypted(raw->peer, board.addr, ok);
        }
    });
}

void connection_event(link_state& l, after_list& after) {
    // Advanced before any return, so a link with nothing to do does not stay due and keep the
    // thread spinning. Adding to the old time rather than to now keeps the rate steady when a pass
    // runs late.
    l.next_event += l.interval_ns;
    // Tested before the missing host record, so that a link the host refused can still be closed.
    if (l.closing || (l.lost_at >= 0 && now() >= l.lost_at)) {
        close_link(&l, after);
        return;
    }
    if (!l.host) {
        return;
    }
    // A lost link stays in the list, carrying nothing, until its supervision time ends.
    if (l.lost_at >= 0) {
        return;
    }
    if (l.encrypt) {
        l.encrypt = false;
        if (l.encrypt_by_board) {
            encrypt_by_board(l, after);
        } else {
            encrypt_by_peer(l, after);
        }
    }
    l.counts.events++;
    carry_to_peer(l, after);
    carry_to_board(l, after);
}

// The board hears a peer's advertising event.
void board_hears(tn_bt_peer& p, after_list& after) {
    // The peer's advertising type follows from its settings: connectable comes first, then scan
    // response data makes it scannable, and with neither it is non-connectable.
    uint8_t type = p.adv_connectable ? BT_GAP_ADV_TYPE_ADV_IND
                   : p.sd.empty()    ? BT_GAP_ADV_TYPE_ADV_NONCONN_IND
                                     : BT_GAP_ADV_TYPE_ADV_SCAN_IND;
    bt_addr_le_t a = p.config.addr;
    int8_t rssi = p.config.rssi;
    log_adv_report(type, a, p.ad, rssi);
    after.push_back([a, rssi, type, ad = p.ad] { tn_bt_ctrl_adv_report(a, rssi, type, ad); });
    // A scan response follows only in an active scan, and only for types that answer scan
    // requests.
    if (board.scan.active && type != BT_GAP_ADV_TYPE_ADV_NONCONN_IND) {
        log_adv_report(BT_GAP_ADV_TYPE_SCAN_RSP, a, p.sd, rssi);
        after.push_back([a, rssi, sd = p.sd] { tn_bt_ctrl_adv_report(a, rssi, BT_GAP_ADV_TYPE_SCAN_RSP, sd); });
    }
}

// Ends an attempt that made no link. The state is cleared at once, and the host gets the status
// with an empty address and no peer.
void initiate_done(uint8_t status, after_list& after) {
    board.initiating = false;
    board.initiate_end = never;
    bt_addr_le_t none{};
    after.push_back([status, none] { tn_bt_ctrl_conn_complete(status, 0, BT_CONN_ROLE_CENTRAL, none, 0, nullptr, 0); });
}

void peer_adv_event(tn_bt_peer& p, after_list& after) {
    p.next_adv += p.adv_interval * unit_625us;
    if (board.scanning && hears(board.scan, board.scan_start, now())) {
        board_hears(p, after);
    }
    // The attempt succeeds only when its target itself advertises, connectable and without a link.
    // A peer set to refuse still uses the attempt up.
    if (board.initiating && p.adv_connectable && !p.link && bt_addr_le_eq(&board.target, &p.config.addr)) {
        if (p.faults.refuse_connection) {
            initiate_done(BT_HCI_ERR_CONN_FAIL_TO_ESTAB, after);
            return;
        }
        // Cleared before the link opens, so no other advertising event and no deadline in this
        // pass can end the same attempt twice.
        board.initiating = false;
        board.initiate_end = never;
        p.advertising = false;
        open_link(&p, BT_CONN_ROLE_CENTRAL, board.conn_interval, after);
    }
}

// A peer central hears the board's advertising event, and may connect.
void peer_hears_board(tn_bt_peer& p, after_list& after) {
    uint8_t type = board.adv.connectable ? BT_GAP_ADV_TYPE_ADV_IND
                   : board.adv.scannable ? BT_GAP_ADV_TYPE_ADV_SCAN_IND
                                         : BT_GAP_ADV_TYPE_ADV_NONCONN_IND;
    // The signal strength is the transmit power less a fixed 40 dB: 0 dBm is heard at -40.
    event(&p, "adv", 0, board.ad, type, static_cast<int8_t>(board.tx_power - 40));
    if (p.scan_active && (board.adv.scannable || board.adv.connectable)) {
        event(&p, "scan_rsp", 0, board.sd, BT_GAP_ADV_TYPE_SCAN_RSP, static_cast<int8_t>(board.tx_power - 40));
    }
    if (!p.want_connect || !board.adv.connectable || p.link) {
        return;
    }
    // Cleared before the limit check, so a failed attempt is not repeated at the next advertising
    // event.
    p.want_connect = false;
    if (static_cast<int>(links.size()) >= CONFIG_BT_MAX_CONN) {
        event(&p, "connect_failed", BT_HCI_ERR_CONN_LIMIT_EXCEEDED);
        return;
    }
    // A connection ends the board's advertising; the loop in board_adv_event sees this and lets no
    // further peer hear the event. The host's notice is queued ahead of the connection report, so
    // it learns of the two in that order.
    board.advertising = false;
    after.push_back(tn_bt_ctrl_adv_ended);
    open_link(&p, BT_CONN_ROLE_PERIPHERAL, p.config.conn_interval, after);
}

void board_adv_event(after_list& after) {
    board.next_adv += board.adv.interval * unit_625us;
    for (auto& p : peers()) {
        if (!p->removed && p->config.central && (p->scanning || p->want_connect) && board.advertising) {
            peer_hears_board(*p, after);
        }
    }
}

// Runs everything due; returns when the next thing is due.
int64_t run_due(after_list& after) {
    // One reading of the clock decides what is due for the whole pass.
    int64_t t = now();
    if (board.advertising && board.next_adv <= t) {
        board_adv_event(after);
    }
    for (auto& p : peers()) {
        if (!p->removed && p->advertising && p->next_adv <= t) {
            peer_adv_event(*p, after);
        }
    }
    if (board.scanning && board.scan_end <= t) {
        board.scanning = false;
        board.scan_end = never;
        after.push_back(tn_bt_ctrl_scan_timeout);
    }
    if (board.initiating && board.initiate_end <= t) {
        initiate_done(BT_HCI_ERR_UNKNOWN_CONN_ID, after);
    }
    // Collected first, because connection_event may erase its link and that would break a loop
    // over links. The other pointers stay valid, since each link is its own heap object.
    std::vector<link_state*> due;
    for (auto& l : links) {
        if (l->next_event <= t) {
            due.push_back(l.get());
        }
    }
    for (link_state* l : due) {
        connection_event(*l, after);
    }
    int64_t next = never;
    if (board.advertising) {
        next = std::min(next, board.next_adv);
    }
    for (auto& p : peers()) {
        if (!p->removed && p->advertising) {
            next = std::min(next, p->next_adv);
        }
    }
    next = std::min({next, board.scanning ? board.scan_end : never, board.initiating ? board.initiate_end : never});
    for (auto& l : links) {
        next = std::min(next, l->next_event);
    }
    return next;
}

// The lock is free between collecting this work and running it, and a reset may come in that gap.
// The changed generation then discards the whole list, whose pointers may name deleted links.
// Holding after_mu until the end makes a later reset wait.
void run_after(after_list& after, uint64_t gen) {
    std::lock_guard<std::mutex> run(after_mu);
    {
        std::lock_guard<std::mutex> g(mu);
        if (gen != generation) {
            return;
        }
    }
    for (auto& fn : after) {
        fn();
    }
}

[[noreturn]] void air_main() {
    std::unique_lock<std::mutex> lk(mu);
    for (;;) {
        after_list after;
        int64_t next = run_due(after);
        if (!after.empty()) {
            // Read before mu is released, so it belongs to the pass that collected the work.
            uint64_t gen = generation;
            lk.unlock();
            run_after(after, gen);
            lk.lock();
            changed.notify_all();
            // Looks again without sleeping, because the work just run may have made something else
            // due.
            continue;
        }
        changed.notify_all();
        // Board time may run faster than the host's clock: wake often enough.
        int64_t wait = std::clamp<int64_t>(next == never ? 1'000'000 : next - now(), 50'000, 1'000'000);
        // Releases mu while asleep, and wake() cuts the sleep short. Something due in 10 ms is
        // looked at again after 1 ms, the longest wait allowed.
        changed.wait_for(lk, std::chrono::nanoseconds(wait));
    }
}

// Needs mu, which guards the flag, so the two detached threads are started only once, when the air
// is first used.
void start_thread_locked() {
    if (!thread_started) {
        thread_started = true;
        std::thread(air_main).detach();
        std::thread(peer_main).detach();
    }
}

// The interval is written twice, low byte first, as the minimum and maximum of the HCI command.
std::vector<uint8_t> adv_params_command(const tn_air_adv_params& p) {
    uint8_t type = p.connectable ? 0x00 : p.scannable ? 0x02 : 0x03;
    return {static_cast<uint8_t>(p.interval), static_cast<uint8_t>(p.interval >> 8),
            static_cast<uint8_t>(p.interval), static_cast<uint8_t>(p.interval >> 8), type, 0x01, 0, 0, 0, 0, 0, 0, 0,
            0x07, 0x00};
}

// A length byte and a field of fixed size: 3 bytes of data become the length 3, the data and 28
// zeros.
std::vector<uint8_t> data_command(const std::vector<uint8_t>& d) {
    std::vector<uint8_t> p{static_cast<uint8_t>(d.size())};
    p.insert(p.end(), d.begin(), d.end());
    p.resize(32, 0);
    return p;
}

}  // namespace

void wake() {
    start_thread_locked();
    changed.notify_all();
}

bt_addr_le_t board_address() {
    return board.addr;
}

// Only marks the link, with mu held. Its next connection event does the closing, so frames still
// queued are not carried and their senders are called with a null link.
void request_end(link_state* l, uint8_t board_reason, uint8_t peer_reason) {
    l->closing = true;
    l->board_reason = board_reason;
    l->peer_reason = peer_reason;
    wake();
}

// The key is copied, so the caller's buffer may go. The switch takes place at the link's next
// connection event, ahead of that event's frames.
void start_encryption(link_state* l, const uint8_t key[16], bool by_board) {
    l->encrypt = true;
    l->encrypt_by_board = by_board;
    std::copy(key, key + 16, l->key);
    wake();
}

// Needs mu. The frame is queued without a completion callback, which tn_bt_peer_send_att_cb adds
// afterwards.
int peer_send_locked(tn_bt_peer* p, uint16_t cid, const std::vector<uint8_t>& data) {
    link_state* l = p->link;
    if (!l || l->closing || l->lost_at >= 0) {
        return -ZEPHYR_ENOTCONN;
    }
    if (p->pool_used >= TN_BT_TX_POOL) {
        return -ZEPHYR_ENOMEM;
    }
    p->pool_used++;
    l->to_board.push_back({cid, data, nullptr, nullptr});
    wake();
    return 0;
}

}  // namespace tn_air

using namespace tn_air;

// Takes only peer_mu, so it can be called with mu held or without it.
void tn_bt_peer_submit(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> g(peer_mu);
        peer_work.push_back(std::move(fn));
    }
    peer_cv.notify_all();
}

void tn_air_adv_start(const bt_addr_le_t& own, const tn_air_adv_params& params, const std::vector<uint8_t>& ad,
                      const std::vector<uint8_t>& sd) {
    std::lock_guard<std::mutex> g(mu);
    oversized_adv_sets += ad.size() > adv_data_max || sd.size() > adv_data_max;
    board.addr = own;
    board.adv = params;
    board.ad = ad;
    board.sd = sd;
    board.advertising = true;
    // The first advertising event is due at once, and so again whenever advertising is started
    // anew.
    board.next_adv = now();
    tn_btsnoop_command(0x2006, adv_params_command(params));
    tn_btsnoop_command(0x2008, data_command(ad));
    tn_btsnoop_command(0x2009, data_command(sd));
    tn_btsnoop_command(0x200a, {0x01});
    wake();
}

void tn_air_adv_stop() {
    std::lock_guard<std::mutex> g(mu);
    // The command is logged only when advertising was on, so repeated stops leave a single record.
    if (board.advertising) {
        tn_btsnoop_command(0x200a, {0x00});
    }
    board.advertising = false;
}

void tn_air_set_tx_power(int8_t dbm) {
    std::lock_guard<std::mutex> g(mu);
    board.tx_power = dbm;
    tn_btsnoop_command(BT_HCI_OP_VS_WRITE_TX_POWER_LEVEL, {0x00, 0x00, 0x00, static_cast<uint8_t>(dbm)});
}

void tn_air_scan_start(const tn_air_scan_params& params) {
    std::lock_guard<std::mutex> g(mu);
    board.scan = params;
    board.scanning = true;
    board.scan_start = now();
    // A timeout of 0 scans until stopped; otherwise it counts in 10 ms units, so 500 is 5 s.
    board.scan_end = params.timeout ? board.scan_start + params.timeout * unit_10ms : never;
    tn_btsnoop_command(0x200c, {0x01, 0x00});
    wake();
}

void tn_air_scan_stop() {
    std::lock_guard<std::mutex> g(mu);
    board.scanning = false;
    board.scan_end = never;
    tn_btsnoop_command(0x200c, {0x00, 0x00});
}

// Only records the attempt, replacing one that is still open. The link is made in peer_adv_event
// when the target advertises, and run_due reports a failure once the timeout has passed.
void tn_air_connect(const bt_addr_le_t& own, const bt_addr_le_t& peer, uint16_t, uint16_t timeout,
                    uint16_t conn_interval) {
    std::lock_guard<std::mutex> g(mu);
    board.addr = own;
    board.initiating = true;
    board.target = peer;
    board.conn_interval = conn_interval;
    board.initiate_end = now() + int64_t(timeout) * unit_10ms;
    wake();
}

void tn_air_connect_cancel() {
    std::lock_guard<std::mutex> g(mu);
    if (board.initiating) {
        // Cancels by making the deadline due, so the host hears of it through the same report as a
        // timeout. If the target's advertising event is due in that same pass, it runs first and
        // the connection is still made.
        board.initiate_end = now();
        wake();
    }
}

void tn_air_disconnect(uint16_t handle, uint8_t reason) {
    std::lock_guard<std::mutex> g(mu);
    for (auto& l : links) {
        // A link already closing keeps the reasons it was given first, and an unknown handle is
        // ignored.
        if (l->handle == handle && !l->closing) {
            request_end(l.get(), BT_HCI_ERR_LOCALHOST_TERM_CONN, reason);
        }
    }
}

// Returns 0 once the frame is queued, with its bytes copied. ENOMEM means that the pool shared by
// all links is used up, EAGAIN that this link has its full share waiting. On an error the callback
// is not kept and will not be called.
int tn_air_send(tn_bt_link* link, uint16_t cid, const uint8_t* data, uint16_t len, tn_bt_sent_fn sent, void* user) {
    std::lock_guard<std::mutex> g(mu);
    // By handle, as a controller knows its links: the host may send on a new
    // link (its MTU exchange) before the air has taken the host's record.
    auto it = std::find_if(links.begin(), links.end(), [&](const auto& l) { return l->handle == link->handle; });
    if (it == links.end() || (*it)->closing || (*it)->lost_at >= 0) {
        return -ZEPHYR_ENOTCONN;
    }
    if (board.pool_used + board.pool_held >= TN_BT_TX_POOL) {
        return -ZEPHYR_ENOMEM;
    }
    if (static_cast<int>((*it)->to_peer.size()) >= TN_BT_TX_PER_LINK) {
        return -ZEPHYR_EAGAIN;
    }
    board.pool_used++;
    (*it)->to_peer.push_back({cid, std::vector<uint8_t>(data, data + len), sent, user});
    wake();
    return 0;
}

void tn_air_encrypt(uint16_t handle, const uint8_t key[16]) {
    std::lock_guard<std::mutex> g(mu);
    for (auto& l : links) {
        if (l->handle == handle) {
            start_encryption(l.get(), key, true);
        }
    }
}

// Holding both run locks means that no collected work and no peer hook is in progress while the
// links go. It must therefore not be called from such work or from a hook, as it would wait for
// its own thread. The threads keep running, and handles go on counting from where they were.
void tn_air_reset() {
    std::lock_guard<std::mutex> run(after_mu);
    std::lock_guard<std::mutex> peer_run(peer_run_mu);
    std::lock_guard<std::mutex> g(mu);
    generation++;
    links.clear();
    board = board_radio{};
    most_pdus_in_an_event = 0;
    oversized_notifications = 0;
    oversized_adv_sets = 0;
    peers_reset();
    {
        std::lock_guard<std::mutex> pg(peer_mu);
        peer_work.clear();
    }
}

int tn_bt_peer_send_att(tn_bt_link* link, const uint8_t* pdu, uint16_t len) {
    return tn_bt_peer_send_att_cb(link, pdu, len, nullptr, nullptr);
}

int tn_bt_peer_send_att_cb(tn_bt_link* link, const uint8_t* pdu, uint16_t len, tn_bt_sent_fn sent, void* user) {
    if (len > TN_BT_ATT_MTU_MAX) {
        return -ZEPHYR_EMSGSIZE;
    }
    std::lock_guard<std::mutex> g(mu);
    tn_bt_peer* p = link->peer;
    int err = peer_send_locked(p, TN_BT_CID_ATT, std::vector<uint8_t>(pdu, pdu + len));
    if (err == 0) {
        // mu has been held since the frame was queued, so the last one in the list is still this
        // one.
        p->link->to_board.back().sent = sent;
        p->link->to_board.back().user = user;
    }
    return err;
}

void tn_air_hold_board_pool(int buffers) {
    std::lock_guard<std::mutex> g(mu);
    // Limits only new sends: frames already queued stay, even if they and the held buffers
    // together exceed the pool.
    board.pool_held = std::clamp(buffers, 0, TN_BT_TX_POOL);
    wake();
}

int tn_air_board_pool_used() {
    std::lock_guard<std::mutex> g(mu);
    return board.pool_used;
}

int tn_air_most_pdus_in_an_event() {
    std::lock_guard<std::mutex> g(mu);
    return most_pdus_in_an_event;
}

int tn_air_oversized_notifications() {
    std::lock_guard<std::mutex> g(mu);
    return oversized_notifications;
}

int tn_air_oversized_adv_sets() {
    std::lock_guard<std::mutex> g(mu);
    return oversized_adv_sets;
}

int tn_air_links() {
    std::lock_guard<std::mutex> g(mu);
    return static_cast<int>(links.size());
}

// The deadline is in board time, and ready is tried at least once even when board_ms is 0. It is
// called without mu, so it may use the functions here that take the lock.
bool tn_air_wait(const std::function<bool()>& ready, int64_t board_ms) {
    int64_t end = now() + board_ms * 1'000'000;
    while (!ready()) {
        if (now() >= end) {
            return false;
        }
        std::unique_lock<std::mutex> lk(mu);
        // Makes sure the air is running even when nothing has woken it yet.
        start_thread_locked();
        // Wakes after 1 ms at the latest, so a condition that changes without a notice is still
        // seen.
        changed.wait_for(lk, std::chrono::milliseconds(1));
    }
    return true;
}
