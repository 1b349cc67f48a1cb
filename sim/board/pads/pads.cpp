/*
 * The pads world: one record per pad (the chip's drive, the outside drives,
 * the resolved level), jumpers as pairs, and a net as the pads the jumpers
 * join. Any change resolves the changed pad's whole net again under the one
 * lock; the level changes it finds are stamped, recorded and handed to the
 * watchers after the lock is let go.
 */
#include "sim/board/pads/pads_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "sim/rtos/sim_kernel.h"

namespace {

struct pad_state {
    tn_drive chip = tn_drive::none;
    // Driver id and drive, with at most one entry per driver; set_outside() keeps it so.
    std::vector<std::pair<int, tn_drive>> outside;
    bool level = false;
    bool contended = false;
    uint64_t changes = 0;
    // Never moves backwards; see the stamp in settle().
    uint64_t last_ns = 0;
};

struct watch {
    int id;
    int pad;
    tn_pad_watcher cb;
    void* ctx;
    // Read only by tn_pads_burst_unseen(); settle() calls both kinds of watcher alike.
    bool sees_bursts;
};

// A copy of what a watcher call needs, so the call can be made after the lock is gone, whatever
// has happened to the watch list by then.
struct pending_call {
    tn_pad_watcher cb;
    void* ctx;
    int pad;
    bool level;
};

struct world {
    std::mutex m;
    pad_state pads[tn_pad_count];
    // A driver's id is its index here. The chip holds slot 0, so the first driver registered gets
    // 1.
    std::vector<std::string> driver_names{"chip"};
    std::vector<std::pair<int, int>> jumpers;
    std::vector<watch> watches;
    int next_watch = 1;
    std::vector<tn_pad_fault> faults;
    bool tracing = false;
    bool traced[tn_pad_count] = {};
    uint64_t trace_start = 0;
    uint64_t trace_end = 0;
    bool trace_initial[tn_pad_count] = {};
    std::vector<tn_pad_transition> trace;
};

// Made on first use, so code running in other static initialisers can call in, and never
// destroyed, so threads still running at exit can too.
world& w() {
    static world* the = new world;
    return *the;
}

bool valid(int pad) {
    return pad >= 0 && pad < tn_pad_count;
}

bool strong_low(tn_drive d) {
    return d == tn_drive::low || d == tn_drive::open_drain_low;
}

// The pads joined to `pad` by jumpers, `pad` first. Lock held.
std::vector<int> net_of(const world& s, int pad) {
    std::vector<int> net{pad};
    // The list grows while it is walked, hence the index: push_back may move the storage. With
    // jumpers 3-5 and 5-9, starting from 3 gives {3}, {3, 5}, then {3, 5, 9}. The search for pads
    // already present ends the walk when jumpers form a ring.
    for (size_t i = 0; i < net.size(); i++) {
        for (auto [a, b] : s.jumpers) {
            int other = a == net[i] ? b : b == net[i] ? a : -1;
            if (other >= 0 && std::find(net.begin(), net.end(), other) == net.end()) {
                net.push_back(other);
            }
        }
    }
    return net;
}

// Lock held. Calls fn(pad, driver id, drive) for each pad's chip drive and then its outside ones.
// Drives of none are passed too, so fn must expect them.
template <typename Fn>
void each_drive(const world& s, const std::vector<int>& net, Fn fn) {
    for (int p : net) {
        fn(p, tn_pads_chip_driver, s.pads[p].chip);
        for (auto [id, d] : s.pads[p].outside) {
            fn(p, id, d);
        }
    }
}

struct resolution {
    bool level;
    bool contended;
};

resolution resolve(const world& s, const std::vector<int>& net) {
    bool high = false, low = false, up = false, down = false;
    each_drive(s, net, [&](int, int, tn_drive d) {
        high |= d == tn_drive::high;
        low |= strong_low(d);
        up |= d == tn_drive::pull_up;
        down |= d == tn_drive::pull_down;
    });
    // Strong drives override the pulls. When both strong levels are present the net reads low and
    // is marked contended.
    if (high || low) {
        return {high && !low, high && low};
    }
    // Pulls alone never contend: only an unopposed pull-up gives high, while both pulls together,
    // or no drive at all, give low.
    return {up && !down, false};
}

// Builds the fault text, such as "chip high, sensor open_drain_low", from the strong drives only,
// since pulls take no part in a contention.
std::string strong_drivers(const world& s, const std::vector<int>& net) {
    std::string out;
    each_drive(s, net, [&](int, int id, tn_drive d) {
        if (d == tn_drive::high || strong_low(d)) {
            out += (out.empty() ? "" : ", ") + s.driver_names[static_cast<size_t>(id)] + " " + tn_drive_name(d);
        }
    });
    return out;
}

// Resolves the net of `pad` at `ns`; the watchers to call come back. Lock held.
std::vector<pending_call> settle(world& s, int pad, uint64_t ns) {
    std::vector<int> net = net_of(s, pad);
    resolution r = resolve(s, net);
    std::vector<pending_call> calls;
    // Records a fault only when the changed pad goes from not contended to contended, so further
    // changes during the same contention add none. This must run before the loop below overwrites
    // the flag.
    if (r.contended && !s.pads[pad].contended) {
        s.faults.push_back({ns, pad, strong_drivers(s, net)});
    }
    for (int p : net) {
        pad_state& ps = s.pads[p];
        ps.contended = r.contended;
        // The contended flag is already updated, but a pad that keeps its level gets no stamp,
        // count, trace entry or watcher call.
        if (ps.level == r.level) {
            continue;
        }
        ps.level = r.level;
        // Callers pass their own times, which may be older than the last change. With the last
        // change at 500, a change stamped 400 is recorded at 500, so each pad's stamps stay in
        // order.
        ps.last_ns = std::max(ns, ps.last_ns);
        ps.changes++;
        if (s.tracing && s.traced[p]) {
            s.trace.push_back({ps.last_ns, p, r.level});
        }
        for (const watch& wt : s.watches) {
            if (wt.pad == p) {
                calls.push_back({wt.cb, wt.ctx, p, r.level});
            }
        }
    }
    return calls;
}

void call_watchers(const std::vector<pending_call>& calls) {
    for (const pending_call& c : calls) {
        c.cb(c.ctx, c.pad, c.level);
    }
}

// The route for each change to a drive or jumper: fn edits the world, then settle() works out the
// effects under the same lock. An invalid pad is ignored before fn runs.
template <typename Change>
void change(int pad, uint64_t ns, Change fn) {
    if (!valid(pad)) {
        return;
    }
    std::vector<pending_call> calls;
    {
        world& s = w();
        std::lock_guard<std::mutex> g(s.m);
        fn(s);
        calls = settle(s, pad, ns);
    }
    // Called with the lock released, because a watcher may itself set or read pads and the mutex
    // is not recursive. Another thread may have changed the pad again by then, so a watcher should
    // use the level it is given for this change.
    call_watchers(calls);
}

// A driver that lets go keeps its entry, set to none; one that has never driven the pad gets no
// entry for none.
void set_outside(pad_state& ps, int driver, tn_drive d) {
    auto it = std::find_if(ps.outside.begin(), ps.outside.end(), [&](auto& e) { return e.first == driver; });
    if (it != ps.outside.end()) {
        it->second = d;
    } else if (d != tn_drive::none) {
        ps.outside.emplace_back(driver, d);
    }
}

// Indexed by the value of tn_drive in both directions, so the order must match the enum.
constexpr const char* drive_names[] = {"none", "low", "high", "open_drain_low", "pull_down", "pull_up"};

}  // namespace

// Splits the number into groups of 32: pad 37 becomes P1_05.
std::string tn_pad_name(int pad) {
    char buf[8];
    snprintf(buf, sizeof buf, "P%d_%02d", (pad / 32) & 1, pad % 32);
    return buf;
}

int tn_pad_from_name(const std::string& name) {
    char* end = nullptr;
    long n = strtol(name.c_str(), &end, 10);
    // The whole text must be a number to count as one: "12" gives pad 12, while "P0_12" stops
    // strtol at the P and is looked up by name below. The empty test is needed because an empty
    // name would otherwise read as pad 0.
    if (!name.empty() && *end == '\0') {
        return n >= 0 && n < tn_pad_count ? static_cast<int>(n) : -1;
    }
    for (int p = 0; p < tn_pad_count; p++) {
        if (tn_pad_name(p) == name) {
            return p;
        }
    }
    return -1;
}

const char* tn_drive_name(tn_drive d) {
    return drive_names[static_cast<size_t>(d)];
}

bool tn_drive_from_name(const std::string& name, tn_drive* d) {
    for (size_t i = 0; i < std::size(drive_names); i++) {
        if (name == drive_names[i]) {
            *d = static_cast<tn_drive>(i);
            return true;
        }
    }
    return false;
}

// Each call makes a new id, even for a name already registered, so a part should call once and
// keep the result.
int tn_pads_driver(const char* name) {
    world& s = w();
    std::lock_guard<std::mutex> g(s.m);
    s.driver_names.emplace_back(name);
    return static_cast<int>(s.driver_names.size() - 1);
}

// This is the calling thread's time, so stamps from different threads can arrive out of order.
// settle() and tn_pads_trace_record() both allow for that.
uint64_t tn_pads_now() {
    return static_cast<uint64_t>(tn_sim_thread_ns());
}

void tn_pads_set(int pad, int driver, tn_drive d) {
    tn_pads_set_at(pad, driver, d, tn_pads_now());
}

// The chip's id is sent to the pad's own chip field, so its drive is never also held among the
// outside ones. Any other id must come from tn_pads_driver(), as it later indexes driver_names
// unchecked.
void tn_pads_set_at(int pad, int driver, tn_drive d, uint64_t ns) {
    if (driver == tn_pads_chip_driver) {
        tn_pads_set_chip_at(pad, d, ns);
        return;
    }
    change(pad, ns, [&](world& s) { set_outside(s.pads[pad], driver, d); });
}

void tn_pads_set_chip(int pad, tn_drive d) {
    tn_pads_set_chip_at(pad, d, tn_pads_now());
}

void tn_pads_set_chip_at(int pad, tn_drive d, uint64_t ns) {
    change(pad, ns, [&](world& s) { s.pads[pad].chip = d; });
}

bool tn_pads_level(int pad) {
    world& s = w();
    std::lock_guard<std::mutex> g(s.m);
    return valid(pad) && s.pads[pad].level;
}

tn_drive tn_pads_chip_drive(int pad) {
    world& s = w();
    std::lock_guard<std::mutex> g(s.m);
    return valid(pad) ? s.pads[pad].chip : tn_drive::none;
}

std::vector<tn_pad_driver_info> tn_pads_drivers(int pad) {
    std::vector<tn_pad_driver_info> out;
    if (!valid(pad)) {
        return out;
    }
    world& s = w();
    std::lock_guard<std::mutex> g(s.m);
    // Covers the whole net, so a drive may be reported with the number of a pad jumpered to this
    // one.
    each_drive(s, net_of(s, pad), [&](int p, int id, tn_drive d) {
        if (d != tn_drive::none) {
            out.push_back({p, id, s.driver_names[static_cast<size_t>(id)], d});
        }
    });
    return out;
}

namespace {

// The callback is not told the present level, only later changes. Ids count up from 1 and are not
// reused, even after tn_pads_reset().
int add_watch(int pad, tn_pad_watcher cb, void* ctx, bool sees_bursts) {
    world& s = w();
    std::lock_guard<std::mutex> g(s.m);
    s.watches.push_back({s.next_watch, pad, cb, ctx, sees_bursts});
    return s.next_watch++;
}

}  // namespace

int tn_pads_watch(int pad, tn_pad_watcher cb, void* ctx) {
    return add_watch(pad, cb, ctx, true);
}

int tn_pads_watch_outside_bursts(int pad, tn_pad_watcher cb, void* ctx) {
    return add_watch(pad, cb, ctx, false);
}

// True when nothing here would notice single edges on the pad. A jumper counts as an observer
// because the edges would spread to other pads, while watchers added with
// tn_pads_watch_outside_bursts() do not count.
bool tn_pads_burst_unseen(int pad) {
    world& s = w();
    std::lock_guard<std::mutex> g(s.m);
    if (!valid(pad)) {
        return true;
    }
    bool traced = s.tracing && s.traced[pad];
    bool jumpered = std::any_of(s.jumpers.begin(), s.jumpers.end(), [&](auto j) { return j.first == pad || j.second == pad; });
    bool watched = std::any_of(s.watches.begin(), s.watches.end(), [&](const watch& wt) { return wt.pad == pad && wt.sees_bursts; });
    return !traced && !jumpered && !watched;
}

// A call collected by settle() before the removal can still arrive after this returns, so ctx must
// outlive any change in progress.
void tn_pads_unwatch(int watch_id) {
    world& s = w();
    std::lock_guard<std::mutex> g(s.m);
    std::erase_if(s.watches, [&](const watch& wt) { return wt.id == watch_id; });
}

void tn_pads_jumper(int a, int b) {
    if (!valid(a) || !valid(b) || a == b) {
        return;
    }
    // Settling a is enough, as its net now includes b. The same pair added twice is stored twice,
    // but one tn_pads_unjumper() removes both, in either order of the pads.
    change(a, tn_pads_now(), [&](world& s) { s.jumpers.emplace_back(a, b); });
}

void tn_pads_unjumper(int a, int b) {
    if (!valid(a) || !valid(b)) {
        return;
    }
    change(a, tn_pads_now(), [&](world& s) {
        std::erase_if(s.jumpers, [&](auto j) { return j == std::pair{a, b} || j == std::pair{b, a}; });
    });
    // With the jumper gone, b may be in a net of its own that settling a did not reach. The empty
    // change resolves it; if another jumper path still joins the two, nothing is left to change.
    change(b, tn_pads_now(), [](world&) {});
}

std::vector<std::pair<int, int>> tn_pads_jumpers() {
    world& s = w();
    std::lock_guard<std::mutex> g(s.m);
    return s.jumpers;
}

std::vector<tn_pad_fault> tn_pads_faults() {
    world& s = w();
    std::lock_guard<std::mutex> g(s.m);
    return s.faults;
}

void tn_pads_faults_clear() {
    world& s = w();
    std::lock_guard<std::mutex> g(s.m);
    s.faults.clear();
}

// An empty list traces all pads. Starting again throws away the previous trace, and the levels
// saved here are what the first transitions start from.
void tn_pads_trace_start(const std::vector<int>& pads) {
    world& s = w();
    uint64_t now = tn_pads_now();
    std::lock_guard<std::mutex> g(s.m);
    s.trace.clear();
    s.tracing = true;
    s.trace_start = now;
    for (int p = 0; p < tn_pad_count; p++) {
        s.traced[p] = pads.empty() || std::find(pads.begin(), pads.end(), p) != pads.end();
        s.trace_initial[p] = s.pads[p].level;
    }
}

// The recorded transitions stay readable until the next start or reset.
void tn_pads_trace_stop() {
    world& s = w();
    uint64_t now = tn_pads_now();
    std::lock_guard<std::mutex> g(s.m);
    s.tracing = false;
    s.trace_end = now;
}

bool tn_pads_tracing() {
    world& s = w();
    std::lock_guard<std::mutex> g(s.m);
    return s.tracing;
}

std::vector<tn_pad_transition> tn_pads_trace() {
    return tn_pads_trace_record().transitions;
}

tn_pad_trace_record tn_pads_trace_record() {
    world& s = w();
    uint64_t now = tn_pads_now();
    std::lock_guard<std::mutex> g(s.m);
    tn_pad_trace_record r{s.trace_start, s.tracing ? now : s.trace_end, {}, {}, {}};
    for (int p = 0; p < tn_pad_count; p++) {
        if (s.traced[p]) {
            r.pads.push_back(p);
            // Kept in step with pads: initial[i] is the starting level of pads[i].
            r.initial.push_back(s.trace_initial[p]);
        }
    }
    r.transitions = s.trace;
    // Transitions are stored in the order they were made, which need not be time order between
    // threads. The stable sort keeps that order for equal stamps, such as several pads of one net
    // changing together.
    std::stable_sort(r.transitions.begin(), r.transitions.end(), [](auto& a, auto& b) { return a.ns < b.ns; });
    if (!r.transitions.empty()) {
        // A thread in a timed burst may lag board time: what it did after the
        // start still belongs to the trace, stamped on its own wire time.
        r.start_ns = std::min(r.start_ns, r.transitions.front().ns);
        r.end_ns = std::max(r.end_ns, r.transitions.back().ns);
    }
    return r;
}

uint64_t tn_pads_changes(int pad) {
    world& s = w();
    std::lock_guard<std::mutex> g(s.m);
    return valid(pad) ? s.pads[pad].changes : 0;
}

uint64_t tn_pads_last_change_ns(int pad) {
    world& s = w();
    std::lock_guard<std::mutex> g(s.m);
    return valid(pad) ? s.pads[pad].last_ns : 0;
}

// Watches survive, but watchers are not called for levels that drop to low here.
void tn_pads_reset() {
    world& s = w();
    std::lock_guard<std::mutex> g(s.m);
    for (pad_state& ps : s.pads) {
        ps = pad_state{};
    }
    // Keeps only the chip's name, so other driver ids are void after a reset and each part must
    // register again before it drives a pad.
    s.driver_names.resize(1);
    s.jumpers.clear();
    s.faults.clear();
    s.tracing = false;
    s.trace.clear();
}
