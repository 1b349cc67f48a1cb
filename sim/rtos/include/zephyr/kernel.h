// The kernel services the firmware calls: threads, time, timers, events,
// semaphores, mutexes, message queues, delayable work, the scheduler lock and
// the kernel heap.
//
// Time is counted in kernel ticks, 32768 per second, in 64 bits. A timeout is
// one signed tick count: >= 0 is relative, -1 is forever, and values <= -2
// encode an absolute deadline d as -2 - d. A time point is an absolute tick
// count in which forever is the largest value, so points compare as numbers.
//
// Every kernel object is a plain record that the firmware places in static
// memory (constant-initialisable, no constructor); the kernel owns the fields
// after the init call. Waiting calls take a timeout and return 0 or a negative
// error number from rtos_errno.h. Calls that may come from interrupt context
// must pass K_NO_WAIT there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zephyr/rtos_errno.h"

extern "C" {

inline constexpr int64_t CONFIG_SYS_CLOCK_TICKS_PER_SEC = 32768;

using k_ticks_t = int64_t;

struct k_timeout_t {
    k_ticks_t ticks;
};

inline constexpr k_timeout_t K_NO_WAIT{0};
inline constexpr k_timeout_t K_FOREVER{-1};
// The latest absolute deadline a timeout can encode.
inline constexpr k_ticks_t K_TIMEOUT_ABS_MAX = INT64_MAX - 1;

constexpr k_timeout_t K_TICKS(k_ticks_t t) {
    return {t < 0 ? 0 : t};
}

// Rounds up, so a wait of n ms never ends early.
constexpr k_timeout_t K_MSEC(int64_t ms) {
    return {ms <= 0 ? 0 : (ms * CONFIG_SYS_CLOCK_TICKS_PER_SEC + 999) / 1000};
}

constexpr k_timeout_t K_TIMEOUT_ABS_TICKS(k_ticks_t t) {
    k_ticks_t d = t < 0 ? 0 : (t > K_TIMEOUT_ABS_MAX ? K_TIMEOUT_ABS_MAX : t);
    return {-2 - d};
}

constexpr bool K_TIMEOUT_EQ(k_timeout_t a, k_timeout_t b) {
    return a.ticks == b.ticks;
}

struct k_timepoint_t {
    uint64_t tick;
};

k_timepoint_t sys_timepoint_calc(k_timeout_t timeout);
// The time left until the point (K_NO_WAIT once passed, K_FOREVER for forever).
k_timeout_t sys_timepoint_timeout(k_timepoint_t timepoint);

// -1, 0 or 1 as a is earlier than, equal to or later than b.
constexpr int sys_timepoint_cmp(k_timepoint_t a, k_timepoint_t b) {
    return a.tick < b.tick ? -1 : (a.tick > b.tick ? 1 : 0);
}

int64_t k_uptime_ticks();

// Threads. Priorities run 0 (highest pre-emptible) to 14 (lowest).
struct k_thread_stack_info {
    uintptr_t start;  // lowest address
    size_t size;
    size_t delta;  // bytes at the top that the kernel keeps for itself
};

struct k_thread {
    int prio;
    k_thread_stack_info stack_info;
};

using k_tid_t = k_thread*;

k_tid_t k_current_get();
void k_thread_priority_set(k_tid_t thread, int prio);
int k_thread_priority_get(k_tid_t thread);
void k_yield();
// Blocks at least the timeout; returns 0.
int32_t k_sleep(k_timeout_t timeout);
// Spins without blocking.
void k_busy_wait(uint32_t usec);
bool k_is_in_isr();
// Nestable; while held the calling thread is not pre-empted by other threads.
void k_sched_lock();
void k_sched_unlock();
// Waits for the next interrupt.
void arch_cpu_idle();

// Timers: the expiry function runs in interrupt context.
struct k_timer;
using k_timer_expiry_t = void (*)(k_timer* timer);
using k_timer_stop_t = void (*)(k_timer* timer);

struct k_timer {
    k_timer_expiry_t expiry_fn;
    k_timer_stop_t stop_fn;
    void* user_data;
    int64_t deadline;
    k_ticks_t period;
    uint32_t generation;
    bool running;
};

void k_timer_init(k_timer* timer, k_timer_expiry_t expiry_fn, k_timer_stop_t stop_fn);
// First expiry after `duration`, then every `period` (K_NO_WAIT or K_FOREVER: once).
void k_timer_start(k_timer* timer, k_timeout_t duration, k_timeout_t period);
// Harmless on a stopped timer; the stop function runs only when it was running.
void k_timer_stop(k_timer* timer);
void k_timer_user_data_set(k_timer* timer, void* user_data);
void* k_timer_user_data_get(const k_timer* timer);

// Events: a 32-bit set of flags.
struct k_event {
    uint32_t events;
};

void k_event_init(k_event* event);
// Replaces the flags; returns the previous ones.
uint32_t k_event_set(k_event* event, uint32_t events);
// Waits until any of `events` is set (clearing all flags first when `reset`);
// returns the matching flags, 0 on timeout.
uint32_t k_event_wait(k_event* event, uint32_t events, bool reset, k_timeout_t timeout);

// Counting semaphores.
inline constexpr uint32_t K_SEM_MAX_LIMIT = UINT32_MAX;

struct k_sem {
    uint32_t count;
    uint32_t limit;
    uint32_t resets;
};

int k_sem_init(k_sem* sem, uint32_t initial_count, uint32_t limit);
void k_sem_give(k_sem* sem);
// 0, -EBUSY (not available, no wait) or -EAGAIN (timed out or reset meanwhile).
int k_sem_take(k_sem* sem, k_timeout_t timeout);
// Count to 0; threads waiting get -EAGAIN.
void k_sem_reset(k_sem* sem);
uint32_t k_sem_count_get(const k_sem* sem);

// Mutexes: recursive for their owner; any thread may own one.
struct k_mutex {
    k_thread* owner;
    uint32_t lock_count;
};

int k_mutex_init(k_mutex* mutex);
int k_mutex_lock(k_mutex* mutex, k_timeout_t timeout);
// -EPERM when the caller is not the owner, -EINVAL when it is not locked.
int k_mutex_unlock(k_mutex* mutex);

// Message queues of fixed-size messages in caller-provided storage.
struct k_msgq {
    char* buffer;
    size_t msg_size;
    uint32_t max_msgs;
    uint32_t read_index;
    uint32_t used;
    uint32_t purges;
};

void k_msgq_init(k_msgq* msgq, char* buffer, size_t msg_size, uint32_t max_msgs);
// 0, -ENOMSG (full, no wait; or purged while waiting) or -EAGAIN (timed out).
int k_msgq_put(k_msgq* msgq, const void* data, k_timeout_t timeout);
// 0, -ENOMSG (empty, no wait) or -EAGAIN (timed out).
int k_msgq_get(k_msgq* msgq, void* data, k_timeout_t timeout);
void k_msgq_purge(k_msgq* msgq);
uint32_t k_msgq_num_used_get(k_msgq* msgq);

// Delayable work on the system work queue thread.
struct k_work;
using k_work_handler_t = void (*)(k_work* work);

struct k_work {
    k_work_handler_t handler;
};

struct k_work_delayable {
    k_work work;  // first, so the handler's pointer converts back
    int64_t deadline;
    bool pending;
    bool running;
};

void k_work_init_delayable(k_work_delayable* dwork, k_work_handler_t handler);
// Schedules the work after `delay`, replacing any pending deadline; returns 1.
int k_work_reschedule(k_work_delayable* dwork, k_timeout_t delay);
// Removes a pending run; returns non-zero while the handler is running.
int k_work_cancel_delayable(k_work_delayable* dwork);
k_work_delayable* k_work_delayable_from_work(k_work* work);

// The kernel heap: thread-safe, over the board's free RAM.
void* k_malloc(size_t size);
void k_free(void* ptr);
void* k_realloc(void* ptr, size_t size);

struct sys_memory_stats {
    size_t free_bytes;
    size_t allocated_bytes;
    size_t max_allocated_bytes;
};

// 0 on success.
int malloc_runtime_stats_get(sys_memory_stats* stats);
}
