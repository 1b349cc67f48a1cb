// The kernel stand-in's core: the board clock, threads, the scheduler and
// interrupt locks, and interrupt context.
//
// Board time is the host's monotonic clock times a scale, rebased whenever
// the scale changes, so it never runs backwards. Kernel threads are host
// threads; each gets its kernel record on first use. Interrupt context is one
// dispatcher thread: it runs timer expiries and posted handlers one at a time,
// each under the interrupt lock, so an interrupt never overlaps code that
// holds that lock. The interrupt and scheduler locks are recursive host
// mutexes: on the single-core board holding them keeps everyone else out, and
// with host threads running in parallel, exclusion is the faithful model.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <thread>
#include <vector>

#include "sim/rtos/kernel_internal.h"
#include "sim/rtos/sim_kernel.h"
#include "zephyr/irq.h"
#include "zephyr/sys/printk.h"

namespace tn_kernel {
std::mutex& lock = *new std::mutex;
std::condition_variable& changed = *new std::condition_variable;
}  // namespace tn_kernel

using namespace tn_kernel;

namespace {

// ---- board clock ----

struct board_clock {
    std::mutex m;
    int64_t host_base = host_ns();
    int64_t board_base = 0;
    double scale = 1.0;

    static int64_t host_ns() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

board_clock& clock_state() {
    static board_clock& c = *new board_clock;
    return c;
}

// One tick is 1953125/64 ns exactly; split so that no product overflows.
constexpr int64_t ns_per_64_ticks = 1953125;

int64_t ticks_to_ns(int64_t ticks) {
    return ticks / 64 * ns_per_64_ticks + ticks % 64 * ns_per_64_ticks / 64;
}

int64_t ns_to_ticks(int64_t ns) {
    return ns / ns_per_64_ticks * 64 + ns % ns_per_64_ticks * 64 / ns_per_64_ticks;
}

// The host time at which the board clock reaches `board_ns` (rounded up).
std::chrono::steady_clock::time_point host_time_of(int64_t board_ns) {
    board_clock& c = clock_state();
    std::lock_guard<std::mutex> g(c.m);
    double host = static_cast<double>(c.host_base) + static_cast<double>(board_ns - c.board_base) / c.scale + 1.0;
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(static_cast<int64_t>(host)));
}

// ---- threads ----

thread_local k_thread* current_thread = nullptr;
thread_local bool in_isr = false;
// Until when (board ns) the thread stays on its own wire time (tn_sim_thread_ns),
// and how long a kernel wait may block before it ends the burst.
thread_local int64_t wire_engaged_until_ns = -1;
constexpr int64_t wire_pause_ns = 1'000'000;
thread_local unsigned irq_depth = 0;
thread_local unsigned sched_depth = 0;

// Kernel state below is never destroyed, for the threads that outlive main.
std::recursive_mutex& irq_mutex = *new std::recursive_mutex;
std::recursive_mutex& sched_mutex = *new std::recursive_mutex;

k_thread* make_thread_record() {
    thread_local k_thread record{};
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* addr = nullptr;
        size_t size = 0;
        pthread_attr_getstack(&attr, &addr, &size);
        record.stack_info = {reinterpret_cast<uintptr_t>(addr), size, 0};
        pthread_attr_destroy(&attr);
    }
    return &record;
}

[[noreturn]] void kernel_panic(const char* what) {
    printk("kernel panic: %s\n", what);
    std::fprintf(stderr, "board halted: %s\n", what);
    std::abort();
}

// ---- interrupt context ----

std::deque<std::function<void()>>& posted = *new std::deque<std::function<void()>>;
std::vector<k_timer*>& running_timers = *new std::vector<k_timer*>;
uint64_t interrupts_taken = 0;

void run_in_isr(const std::function<void()>& handler) {
    unsigned key = irq_lock();
    in_isr = true;
    handler();
    in_isr = false;
    irq_unlock(key);
}

k_timer* earliest_timer() {
    auto it = std::min_element(running_timers.begin(), running_timers.end(),
                               [](const k_timer* a, const k_timer* b) { return a->deadline < b->deadline; });
    return it == running_timers.end() ? nullptr : *it;
}

void remove_timer(k_timer* t) {
    running_timers.erase(std::remove(running_timers.begin(), running_timers.end(), t), running_timers.end());
}

// Books the due timer's next expiry, then runs it in interrupt context unless
// it was stopped or restarted before the dispatcher got the interrupt lock.
void fire_timer(std::unique_lock<std::mutex>& lk, k_timer* t) {
    uint32_t generation = t->generation;
    if (t->period > 0) {
        int64_t now = k_uptime_ticks();
        t->deadline += t->period;
        if (t->deadline <= now) {
            t->deadline = now + t->period;  // a stalled host skips ticks instead of bursting
        }
    } else {
        t->running = false;
        remove_timer(t);
    }
    lk.unlock();
    run_in_isr([&] {
        {
            std::lock_guard<std::mutex> g(lock);
            if (t->generation != generation) {
                return;
            }
        }
        if (t->expiry_fn) {
            t->expiry_fn(t);
        }
    });
    lk.lock();
}

[[noreturn]] void dispatcher_main() {
    std::unique_lock<std::mutex> lk(lock);
    for (;;) {
        if (!posted.empty()) {
            std::function<void()> handler = std::move(posted.front());
            posted.pop_front();
            lk.unlock();
            run_in_isr(handler);
            lk.lock();
        } else if (k_timer* t = earliest_timer(); t && t->deadline <= k_uptime_ticks()) {
            fire_timer(lk, t);
        } else {
            wait_step(lk, t ? t->deadline : forever);
            continue;
        }
        interrupts_taken++;
        changed.notify_all();
    }
}

void start_dispatcher() {
    static std::once_flag once;
    std::call_once(once, [] { std::thread(dispatcher_main).detach(); });
}

}  // namespace

namespace tn_kernel {

void wire_blocked(int64_t ns) {
    if (ns > wire_pause_ns) {
        wire_engaged_until_ns = -1;
    }
}

void wait_step(std::unique_lock<std::mutex>& lk, int64_t deadline) {
    auto cap = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    if (deadline == forever) {
        changed.wait_until(lk, cap);
        return;
    }
    changed.wait_until(lk, std::min(cap, host_time_of(ticks_to_ns(deadline))));
}

int64_t deadline_of(k_timeout_t timeout) {
    if (timeout.ticks == K_FOREVER.ticks) {
        return forever;
    }
    if (timeout.ticks <= -2) {
        return -2 - timeout.ticks;
    }
    int64_t now = tn_sim_board_ns();
    int64_t tick = ns_to_ticks(now);
    if (timeout.ticks == 0) {
        return tick;
    }
    // Counted from the next tick boundary, so a wait never ends short of its
    // length when it starts part way through a tick.
    return tick + (ticks_to_ns(tick) < now ? 1 : 0) + timeout.ticks;
}

void reset_state() {
    std::lock_guard<std::mutex> g(lock);
    for (k_timer* t : running_timers) {
        t->running = false;
        t->generation++;
    }
    running_timers.clear();
    posted.clear();
    changed.notify_all();
}

void release_thread_locks() {
    while (irq_depth > 0) {
        irq_unlock(1);
    }
    while (sched_depth > 0) {
        k_sched_unlock();
    }
}

}  // namespace tn_kernel

// ---- simulator controls ----

int64_t tn_sim_board_ns() {
    board_clock& c = clock_state();
    std::lock_guard<std::mutex> g(c.m);
    return c.board_base + static_cast<int64_t>(static_cast<double>(board_clock::host_ns() - c.host_base) * c.scale);
}

void tn_sim_time_scale_set(double scale) {
    int64_t now = tn_sim_board_ns();
    board_clock& c = clock_state();
    {
        std::lock_guard<std::mutex> g(c.m);
        c.host_base = board_clock::host_ns();
        c.board_base = now;
        c.scale = scale > 0 ? scale : 1.0;
    }
    std::lock_guard<std::mutex> g(lock);
    changed.notify_all();
}

void tn_sim_isr_run(const std::function<void()>& handler) {
    run_in_isr(handler);
    std::lock_guard<std::mutex> g(lock);
    interrupts_taken++;
    changed.notify_all();
}

void tn_sim_isr_post(std::function<void()> handler) {
    start_dispatcher();
    std::lock_guard<std::mutex> g(lock);
    posted.push_back(std::move(handler));
    changed.notify_all();
}

// ---- time ----

int64_t k_uptime_ticks() {
    return ns_to_ticks(tn_sim_board_ns());
}

k_timepoint_t sys_timepoint_calc(k_timeout_t timeout) {
    if (timeout.ticks == K_FOREVER.ticks) {
        return {UINT64_MAX};
    }
    if (timeout.ticks == K_NO_WAIT.ticks) {
        return {0};
    }
    return {static_cast<uint64_t>(deadline_of(timeout))};
}

k_timeout_t sys_timepoint_timeout(k_timepoint_t timepoint) {
    if (timepoint.tick == UINT64_MAX) {
        return K_FOREVER;
    }
    int64_t now = k_uptime_ticks();
    int64_t left = static_cast<int64_t>(timepoint.tick) - now;
    return left > 0 ? K_TICKS(left) : K_NO_WAIT;
}

int32_t k_sleep(k_timeout_t timeout) {
    int64_t deadline = deadline_of(timeout);
    std::unique_lock<std::mutex> lk(lock);
    wait_until(lk, deadline, [] { return false; });
    return 0;
}

// A thread's wire time is board time, except while it keeps busy-waiting on
// the wire (a bit-banged transfer): then it moves only by its busy-waits and
// the costs the models add, so the host's speed never shows inside a burst.
// It goes back to board time when the thread blocks in the kernel (a sleep),
// after wire_idle_ns without a busy-wait, or when it has fallen more than
// wire_lag_ns behind.
namespace {
constexpr int64_t wire_idle_ns = 20'000'000;
constexpr int64_t wire_lag_ns = 50'000'000;
thread_local int64_t wire_ns = -1;
thread_local int64_t last_write_ns = -1;  // board time of the thread's last register write
thread_local bool wire_held = false;

bool engaged(int64_t now) {
    return wire_held || (now <= wire_engaged_until_ns && now - wire_ns <= wire_lag_ns);
}

// Where a busy-wait starts on the wire: where the burst is, or just after the
// register write that came before it, so the burst's first edge is timed too.
int64_t wait_start() {
    int64_t now = tn_sim_board_ns();
    if (engaged(now) || (last_write_ns >= 0 && now - last_write_ns <= wire_idle_ns && now - wire_ns <= wire_lag_ns)) {
        return wire_ns;
    }
    return wire_ns = std::max(wire_ns, now);
}

void engage() {
    wire_engaged_until_ns = tn_sim_board_ns() + wire_idle_ns;
}

std::atomic<tn_sim_wire_listener> wire_listener{nullptr};
}  // namespace

void tn_sim_wire_listen(tn_sim_wire_listener fn) {
    wire_listener = fn;
}

int64_t tn_sim_thread_ns() {
    int64_t now = tn_sim_board_ns();
    if (!engaged(now)) {
        wire_ns = std::max(wire_ns, now);
    }
    return wire_ns;
}

void tn_sim_thread_advance(int64_t ns) {
    wire_ns = wait_start() + ns;
    engage();
}

void tn_sim_thread_hold_wire(bool hold) {
    wire_held = hold;
}

void tn_sim_thread_cost(int64_t ns) {
    wire_ns += ns;
    last_write_ns = tn_sim_board_ns();
}

void k_busy_wait(uint32_t usec) {
    int64_t start = wait_start();
    int64_t end = tn_sim_board_ns() + static_cast<int64_t>(usec) * 1000;
    while (tn_sim_board_ns() < end) {
    }
    wire_ns = start + static_cast<int64_t>(usec) * 1000;
    engage();
    if (tn_sim_wire_listener fn = wire_listener.load()) {
        fn(wire_ns);
    }
}

void arch_cpu_idle() {
    start_dispatcher();
    std::unique_lock<std::mutex> lk(lock);
    uint64_t seen = interrupts_taken;
    wait_until(lk, k_uptime_ticks() + CONFIG_SYS_CLOCK_TICKS_PER_SEC, [&] { return interrupts_taken != seen; });
}

// ---- threads and locks ----

k_tid_t k_current_get() {
    if (!current_thread) {
        current_thread = make_thread_record();
    }
    return current_thread;
}

void k_thread_priority_set(k_tid_t thread, int prio) {
    std::lock_guard<std::mutex> g(lock);
    thread->prio = prio;
}

int k_thread_priority_get(k_tid_t thread) {
    std::lock_guard<std::mutex> g(lock);
    return thread->prio;
}

void k_yield() {
    sched_yield();
}

bool k_is_in_isr() {
    return in_isr;
}

void k_sched_lock() {
    if (in_isr) {
        return;
    }
    sched_mutex.lock();
    sched_depth++;
}

void k_sched_unlock() {
    if (in_isr) {
        return;
    }
    if (sched_depth == 0) {
        kernel_panic("k_sched_unlock without k_sched_lock");
    }
    sched_depth--;
    sched_mutex.unlock();
}

unsigned int irq_lock() {
    irq_mutex.lock();
    return irq_depth++ > 0 ? 1 : 0;
}

void irq_unlock(unsigned int) {
    if (irq_depth == 0) {
        kernel_panic("irq_unlock by a thread that holds no irq_lock");
    }
    irq_depth--;
    irq_mutex.unlock();
}

// ---- timers ----

void k_timer_init(k_timer* timer, k_timer_expiry_t expiry_fn, k_timer_stop_t stop_fn) {
    std::lock_guard<std::mutex> g(lock);
    if (timer->running) {
        remove_timer(timer);
    }
    *timer = k_timer{expiry_fn, stop_fn, nullptr, 0, 0, timer->generation + 1, false};
}

void k_timer_start(k_timer* timer, k_timeout_t duration, k_timeout_t period) {
    start_dispatcher();
    std::lock_guard<std::mutex> g(lock);
    timer->deadline = deadline_of(duration);
    timer->period = period.ticks > 0 ? period.ticks : 0;
    timer->generation++;
    if (!timer->running) {
        timer->running = true;
        running_timers.push_back(timer);
    }
    changed.notify_all();
}

void k_timer_stop(k_timer* timer) {
    bool was_running;
    {
        std::lock_guard<std::mutex> g(lock);
        was_running = timer->running;
        timer->running = false;
        timer->generation++;
        remove_timer(timer);
    }
    if (was_running && timer->stop_fn) {
        timer->stop_fn(timer);
    }
}

void k_timer_user_data_set(k_timer* timer, void* user_data) {
    timer->user_data = user_data;
}

void* k_timer_user_data_get(const k_timer* timer) {
    return timer->user_data;
}
