// The host's start, its receive work queue and its callback lists.
//
// The receive work queue is one thread that runs submitted work in order and
// timed work when the board clock reaches its time. Work is kept only while
// the host is enabled; a host that starts over drops it, so nothing of an
// earlier run calls back into the firmware.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <thread>

#include "sim/board/air/air.h"
#include "sim/rtos/bluetooth/host_internal.h"
#include "sim/rtos/sim_kernel.h"
#include "zephyr/settings/settings.h"

namespace tn_bt {

std::mutex& mu = *new std::mutex;  // outlives main: the queue thread is detached

namespace {

struct timed {
    int64_t at;
    uint64_t seq;
    std::function<void()> fn;
};

std::mutex& queue_mu = *new std::mutex;
// Held while work runs, so a host that starts over never overlaps it.
std::mutex& run_mu = *new std::mutex;
std::condition_variable& queue_cv = *new std::condition_variable;
std::vector<timed>& queue = *new std::vector<timed>;
uint64_t queue_seq;
uint64_t generation;  // counts the host's starts over
bool thread_started;
bool host_enabled;
std::atomic<int> late_callbacks;
std::vector<bt_conn_cb*>& conn_cbs = *new std::vector<bt_conn_cb*>;
std::vector<bt_conn_auth_info_cb*>& auth_info_cbs = *new std::vector<bt_conn_auth_info_cb*>;

// The earliest item that is due, by time and then by order of submission.
std::vector<timed>::iterator next_due(int64_t now) {
    auto it = std::min_element(queue.begin(), queue.end(), [](const timed& a, const timed& b) {
        return a.at != b.at ? a.at < b.at : a.seq < b.seq;
    });
    return it != queue.end() && it->at <= now ? it : queue.end();
}

int64_t earliest() {
    int64_t t = INT64_MAX;
    for (const timed& w : queue) {
        t = std::min(t, w.at);
    }
    return t;
}

bool still_current(uint64_t taken_in) {
    std::lock_guard<std::mutex> g(queue_mu);
    return taken_in == generation;
}

[[noreturn]] void queue_main() {
    std::unique_lock<std::mutex> lk(queue_mu);
    for (;;) {
        auto it = next_due(now_ns());
        if (it == queue.end()) {
            // Board time may run faster than the host's clock: wake often enough.
            int64_t wait = std::min<int64_t>(earliest() - now_ns(), 1'000'000);
            queue_cv.wait_for(lk, std::chrono::nanoseconds(std::max<int64_t>(wait, 50'000)));
            continue;
        }
        std::function<void()> fn = std::move(it->fn);
        queue.erase(it);
        uint64_t taken_in = generation;
        lk.unlock();
        {
            // A host reset between taking the work and running it dropped it.
            std::lock_guard<std::mutex> run(run_mu);
            if (still_current(taken_in)) {
                fn();
            }
        }
        lk.lock();
    }
}

extern "C" {
extern const bt_conn_cb __start_tn_bt_conn_cbs[] __attribute__((weak));
extern const bt_conn_cb __stop_tn_bt_conn_cbs[] __attribute__((weak));
}

}  // namespace

int64_t now_ns() {
    return tn_sim_board_ns();
}

bool enabled() {
    std::lock_guard<std::mutex> g(mu);
    return host_enabled;
}

bool enabled_locked() {
    return host_enabled;
}

void rx_at(int64_t board_ns, std::function<void()> fn) {
    std::lock_guard<std::mutex> g(queue_mu);
    if (!thread_started) {
        thread_started = true;
        std::thread(queue_main).detach();
    }
    uint64_t gen = generation;
    queue.push_back({board_ns, queue_seq++, [gen, fn = std::move(fn)] {
                         {
                             std::lock_guard<std::mutex> g(queue_mu);
                             if (gen != generation) {
                                 return;
                             }
                         }
                         if (!enabled()) {
                             late_callbacks++;
                             return;
                         }
                         fn();
                     }});
    queue_cv.notify_all();
}

void foreach_conn_cb(const std::function<void(const bt_conn_cb&)>& fn) {
    for (const bt_conn_cb* cb = __start_tn_bt_conn_cbs; cb && cb < __stop_tn_bt_conn_cbs; cb++) {
        fn(*cb);
    }
    std::vector<bt_conn_cb*> registered;
    {
        std::lock_guard<std::mutex> g(mu);
        registered = conn_cbs;
    }
    for (const bt_conn_cb* cb : registered) {
        fn(*cb);
    }
}

void foreach_auth_info_cb(const std::function<void(const bt_conn_auth_info_cb&)>& fn) {
    std::vector<bt_conn_auth_info_cb*> registered;
    {
        std::lock_guard<std::mutex> g(mu);
        registered = auth_info_cbs;
    }
    for (const bt_conn_auth_info_cb* cb : registered) {
        fn(*cb);
    }
}

}  // namespace tn_bt

using namespace tn_bt;

void tn_bt_rx_submit(std::function<void()> fn) {
    rx_at(0, std::move(fn));
}

void tn_bt_rx_submit_at(int64_t board_ns, std::function<void()> fn) {
    rx_at(board_ns, std::move(fn));
}

int tn_bt_callbacks_while_disabled() {
    return late_callbacks.load();
}

void tn_bt_host_reset() {
    std::lock_guard<std::mutex> run(run_mu);
    // The air first: what it still hands over lands in the queue dropped next.
    tn_air_reset();
    {
        std::lock_guard<std::mutex> g(queue_mu);
        generation++;
        queue.clear();
    }
    late_callbacks = 0;
    {
        std::lock_guard<std::mutex> g(mu);
        host_enabled = false;
        conn_cbs.clear();
        auth_info_cbs.clear();
    }
    identity_reset();
    adv_reset();
    scan_reset();
    conn_reset();
    security_reset();
    bonds_reset();
    tn_bt_att_reset();
}

extern "C" {

int bt_enable(bt_ready_cb_t cb) {
    {
        std::lock_guard<std::mutex> g(mu);
        if (host_enabled) {
            return -ZEPHYR_EALREADY;
        }
        host_enabled = true;
    }
    if (cb) {
        tn_bt_rx_submit([cb] { cb(0); });
    }
    return 0;
}

bool bt_is_ready(void) {
    return enabled();
}

int bt_conn_cb_register(struct bt_conn_cb* cb) {
    std::lock_guard<std::mutex> g(mu);
    if (std::find(conn_cbs.begin(), conn_cbs.end(), cb) != conn_cbs.end()) {
        return -ZEPHYR_EEXIST;
    }
    conn_cbs.push_back(cb);
    return 0;
}

int bt_conn_auth_info_cb_register(struct bt_conn_auth_info_cb* cb) {
    if (!cb) {
        return -ZEPHYR_EINVAL;
    }
    std::lock_guard<std::mutex> g(mu);
    if (std::find(auth_info_cbs.begin(), auth_info_cbs.end(), cb) != auth_info_cbs.end()) {
        return -ZEPHYR_EALREADY;
    }
    auth_info_cbs.push_back(cb);
    return 0;
}

int bt_conn_auth_info_cb_unregister(struct bt_conn_auth_info_cb* cb) {
    std::lock_guard<std::mutex> g(mu);
    auto it = std::find(auth_info_cbs.begin(), auth_info_cbs.end(), cb);
    if (it == auth_info_cbs.end()) {
        return -ZEPHYR_EINVAL;
    }
    auth_info_cbs.erase(it);
    return 0;
}

int settings_subsys_init(void) {
    return 0;
}
}
