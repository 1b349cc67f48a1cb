/*
 * What every UART peer shares: listening on the board's TX pad, decoding,
 * the log, the bytes kept for a reader, sending at the peer's settings; and
 * the registry. A peer's lock is never held while a wave goes out, since a
 * wave can come straight back to the same peer.
 */
#include "sim/board/parts/uart_peer.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

#include "sim/board/pads/pads.h"
#include "sim/rtos/sim_kernel.h"

namespace {

uint64_t now_ns() {
    return static_cast<uint64_t>(tn_sim_board_ns());
}

// Each frame becomes a space, its value in hex and its error marks, so 0x41 with both errors reads
// " 41!f!p". The leading space lets the result follow a phrase directly, and no frames give an
// empty string.
std::string hex_of(const std::vector<tn_uart_received>& frames) {
    std::string out;
    char item[16];
    for (const tn_uart_received& r : frames) {
        snprintf(item, sizeof item, " %02x%s%s", unsigned(r.value), r.framing_error ? "!f" : "",
                 r.parity_error ? "!p" : "");
        out += item;
    }
    return out;
}

constexpr size_t log_limit = 1000;

}  // namespace

tn_uart_peer::tn_uart_peer(std::string kind, int tx_pad, int rx_pad, tn_uart_line line)
    : kind_(std::move(kind)), tx_pad_(tx_pad), rx_pad_(rx_pad), line_(line) {}

// driver_ stays -1 until attach has run, and a peer that was never attached has no drive to
// release. Otherwise the RX pad would keep the idle high set there.
tn_uart_peer::~tn_uart_peer() {
    tn_uart_wire_unlisten(listener_);
    if (driver_ >= 0) {
        tn_pads_set(rx_pad_, driver_, tn_drive::none);
    }
}

// The driver is set up before listening starts, since the first wave heard may already trigger a
// reply that needs driver_. The listener holds only a weak pointer: a shared one would keep the
// peer alive, and its destructor, which ends the listening, would never run.
void tn_uart_peer::attach(int id, std::weak_ptr<tn_uart_peer> self) {
    id_ = id;
    driver_ = tn_pads_driver(("uart " + kind_ + " " + std::to_string(id)).c_str());
    tn_pads_set(rx_pad_, driver_, tn_drive::high);  // an idle line
    // A wave in flight may reach a peer that was just detached: it is dropped.
    listener_ = tn_uart_wire_listen(tx_pad_, [self](const tn_uart_wave& wave) {
        if (std::shared_ptr<tn_uart_peer> peer = self.lock()) {
            peer->heard(wave);
        }
    });
}

tn_uart_line tn_uart_peer::current_line() {
    return line_;
}

// The caller holds m_, which is not recursive, so this must not lock it. At 1000 entries the
// oldest goes before the new one is added.
void tn_uart_peer::note(const std::string& text) {
    char stamp[32];
    snprintf(stamp, sizeof stamp, "%llu ns: ", static_cast<unsigned long long>(now_ns()));
    if (log_.size() >= log_limit) {
        log_.erase(log_.begin());
    }
    log_.push_back(stamp + text);
}

void tn_uart_peer::heard(const tn_uart_wave& wave) {
    std::vector<tn_uart_received> frames = tn_uart_decode(current_line(), wave);
    {
        std::lock_guard<std::mutex> g(m_);
        for (const tn_uart_received& r : frames) {
            taken_.push_back(static_cast<uint8_t>(r.value));
            received_++;
            framing_errors_ += r.framing_error;
            parity_errors_ += r.parity_error;
            // send() starts no earlier than this, so a reply follows the end of the last frame
            // heard.
            last_heard_ns_ = std::max(last_heard_ns_, r.end_ns);
        }
        note("board sent" + hex_of(frames));
    }
    // Called with m_ released, because overrides lock it themselves and may send a reply from
    // here.
    received(frames);
}

void tn_uart_peer::received(const std::vector<tn_uart_received>&) {}

tn_uart_wave tn_uart_peer::encode(const tn_bytes& data, uint64_t not_before) {
    tn_uart_line line = current_line();
    std::lock_guard<std::mutex> g(m_);
    tn_uart_wave wave;
    // The latest of the three wins: at 5000 ns, with not_before 7000 and the line free at 6000,
    // the first byte starts at 7000. Each later byte starts where the one before it ended, and
    // line_free_ns_ carries that end to the next call.
    uint64_t start = std::max({now_ns(), not_before, line_free_ns_});
    for (uint8_t b : data) {
        start = tn_uart_encode(line, b, start, wave);
    }
    line_free_ns_ = start;
    std::vector<tn_uart_received> sent;
    for (uint8_t b : data) {
        sent.push_back({b, false, false, 0});
    }
    note("peer sent" + hex_of(sent));
    return wave;
}

void tn_uart_peer::send_wave(const tn_uart_wave& wave) {
    if (!wave.empty()) {
        tn_uart_wire_send(rx_pad_, false, driver_, wave);
    }
}

void tn_uart_peer::send(const tn_bytes& data) {
    uint64_t after;
    {
        // The lock covers only this read, as encode takes m_ again.
        std::lock_guard<std::mutex> g(m_);
        after = last_heard_ns_;
    }
    send_wave(encode(data, after));
}

// Takes the oldest bytes first: with 5 held and max 3, it returns the first 3 and leaves 2.
tn_bytes tn_uart_peer::take(size_t max) {
    std::lock_guard<std::mutex> g(m_);
    size_t n = std::min(max, taken_.size());
    tn_bytes out(taken_.begin(), taken_.begin() + static_cast<std::ptrdiff_t>(n));
    taken_.erase(taken_.begin(), taken_.begin() + static_cast<std::ptrdiff_t>(n));
    return out;
}

std::vector<std::string> tn_uart_peer::log(bool clear) {
    std::lock_guard<std::mutex> g(m_);
    std::vector<std::string> out = log_;
    if (clear) {
        log_.clear();
    }
    return out;
}

tn_uart_peer_status tn_uart_peer::status() {
    tn_uart_line line = current_line();
    std::lock_guard<std::mutex> g(m_);
    return {kind_, tx_pad_, rx_pad_, tn_uart_line_text(line), received_, framing_errors_, parity_errors_, ""};
}

bool tn_uart_peer::hold(bool) {
    return false;
}

// ---- the registry

namespace {

std::mutex registry_lock;
int next_id = 1;

// Allocated once and never freed, so no peer is destroyed by static cleanup at exit. Callers hold
// registry_lock.
std::map<int, std::shared_ptr<tn_uart_peer>>& registry() {
    static auto* peers = new std::map<int, std::shared_ptr<tn_uart_peer>>;
    return *peers;
}

}  // namespace

int tn_uart_peers_attach(std::unique_ptr<tn_uart_peer> peer) {
    std::shared_ptr<tn_uart_peer> shared(std::move(peer));
    int id;
    {
        std::lock_guard<std::mutex> g(registry_lock);
        // Ids only count up, so a detached peer's id is not handed out again.
        id = next_id++;
        registry()[id] = shared;
    }
    shared->attach(id, shared);
    return id;
}

bool tn_uart_peers_detach(int id) {
    // Destroyed after the registry's lock is let go: a peer's end may wait for its threads.
    std::shared_ptr<tn_uart_peer> gone;
    // Locals are destroyed in reverse order, so this guard must stay declared after `gone`.
    std::lock_guard<std::mutex> g(registry_lock);
    auto it = registry().find(id);
    if (it == registry().end()) {
        return false;
    }
    gone = std::move(it->second);
    registry().erase(it);
    return true;
}

void tn_uart_peers_clear() {
    std::map<int, std::shared_ptr<tn_uart_peer>> gone;
    std::lock_guard<std::mutex> g(registry_lock);
    gone.swap(registry());
}

// The copied pointer keeps the peer alive until fn returns, even if it is detached meanwhile. fn
// runs without registry_lock, so it may call the registry itself.
bool tn_uart_peers_with(int id, const std::function<void(tn_uart_peer&)>& fn) {
    std::shared_ptr<tn_uart_peer> peer;
    {
        std::lock_guard<std::mutex> g(registry_lock);
        auto it = registry().find(id);
        peer = it == registry().end() ? nullptr : it->second;
    }
    if (peer == nullptr) {
        return false;
    }
    fn(*peer);
    return true;
}

// A snapshot in ascending order; an id in it may be detached before the caller uses it.
std::vector<int> tn_uart_peers_ids() {
    std::lock_guard<std::mutex> g(registry_lock);
    std::vector<int> ids;
    for (const auto& [id, peer] : registry()) {
        ids.push_back(id);
    }
    return ids;
}
