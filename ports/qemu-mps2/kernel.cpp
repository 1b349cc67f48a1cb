/*
 * The RTOS calls the port layer makes, on bare metal with one thread: the
 * clock is SysTick's count, the interrupt lock is PRIMASK, waits spin on
 * WFI until their condition or deadline, and timers expire from the SysTick
 * handler. There is no kernel heap here (k_malloc answers null), so the
 * port heap takes the board's free RAM with its own allocator, as on a
 * build whose kernel heap lies elsewhere. The kernel log has no device.
 * Calls the interpreter's runs never make (USB, disks, flash, UARTs) are not
 * provided; the image links with them unresolved, and one reached faults.
 */
#include <cstring>

#include "ports/qemu-mps2/qemu.h"
#include "ports/qemu-mps2/semihost.h"
#include "tn_hw.h"
#include "zephyr/irq.h"
#include "zephyr/kernel.h"
#include "zephyr/random/random.h"
#include "zephyr/sys/printk.h"
#include "zephyr/sys/reboot.h"

extern "C" void tn_qemu_systick();

namespace {

constexpr k_ticks_t ticks_per_systick = CONFIG_SYS_CLOCK_TICKS_PER_SEC / TN_QEMU_SYSTICK_HZ;
constexpr size_t max_timers = 8;
constexpr uintptr_t SYST_CVR = 0xE000E018;
constexpr uintptr_t ICSR = 0xE000ED04;
constexpr uint32_t ICSR_PENDSTSET = 1u << 26;

volatile uint64_t systicks = 0;
k_thread main_thread = {0, {tn_qemu_stack_start, tn_board_main_stack_size, 0}};
k_timer* timers[max_timers];
uint8_t gpregret = 0;

uint32_t reg(uintptr_t address) {
    return *reinterpret_cast<volatile uint32_t*>(address);
}

int64_t deadline_of(k_timeout_t timeout) {
    if (K_TIMEOUT_EQ(timeout, K_FOREVER)) {
        return INT64_MAX;
    }
    return timeout.ticks <= -2 ? -2 - timeout.ticks : k_uptime_ticks() + timeout.ticks;
}

void expire(k_timer* t, int64_t now) {
    if (!t->running || now < t->deadline) {
        return;
    }
    if (t->period > 0) {
        t->deadline += t->period;
    } else {
        t->running = false;
    }
    t->expiry_fn(t);
}

}  // namespace

void tn_qemu_systick() {
    systicks = systicks + 1;
    int64_t now = k_uptime_ticks();
    for (k_timer* t : timers) {
        if (t != nullptr) {
            expire(t, now);
        }
    }
}

// ---- time ----
int64_t k_uptime_ticks() {
    unsigned int key = irq_lock();
    uint64_t whole = systicks;
    uint32_t left = reg(SYST_CVR);
    // A wrap not yet counted shows as a pending SysTick.
    if ((reg(ICSR) & ICSR_PENDSTSET) != 0) {
        whole++;
        left = reg(SYST_CVR);
    }
    irq_unlock(key);
    uint32_t sub = (TN_QEMU_SYSTICK_RELOAD - left) * static_cast<uint32_t>(ticks_per_systick) /
                   (TN_QEMU_SYSTICK_RELOAD + 1);
    return static_cast<int64_t>(whole) * ticks_per_systick + sub;
}

k_timepoint_t sys_timepoint_calc(k_timeout_t timeout) {
    return {static_cast<uint64_t>(deadline_of(timeout))};
}

k_timeout_t sys_timepoint_timeout(k_timepoint_t timepoint) {
    if (timepoint.tick == static_cast<uint64_t>(INT64_MAX)) {
        return K_FOREVER;
    }
    int64_t left = static_cast<int64_t>(timepoint.tick) - k_uptime_ticks();
    return K_TICKS(left);
}

void arch_cpu_idle() {
    __asm__ volatile("wfi");
}

int32_t k_sleep(k_timeout_t timeout) {
    int64_t end = deadline_of(timeout);
    while (k_uptime_ticks() < end) {
        arch_cpu_idle();
    }
    return 0;
}

void k_busy_wait(uint32_t usec) {
    int64_t end = k_uptime_ticks() + (static_cast<int64_t>(usec) * CONFIG_SYS_CLOCK_TICKS_PER_SEC + 999999) / 1000000;
    while (k_uptime_ticks() < end) {
    }
}

// ---- the one thread ----
k_tid_t k_current_get() {
    return &main_thread;
}

void k_thread_priority_set(k_tid_t thread, int prio) {
    thread->prio = prio;
}

int k_thread_priority_get(k_tid_t thread) {
    return thread->prio;
}

void k_yield() {}
void k_sched_lock() {}
void k_sched_unlock() {}

bool k_is_in_isr() {
    uint32_t ipsr;
    __asm__ volatile("mrs %0, ipsr" : "=r"(ipsr));
    return ipsr != 0;
}

unsigned int irq_lock() {
    uint32_t primask;
    __asm__ volatile("mrs %0, primask\n\tcpsid i" : "=r"(primask)::"memory");
    return primask & 1;
}

void irq_unlock(unsigned int key) {
    if (key == 0) {
        __asm__ volatile("cpsie i" ::: "memory");
    }
}

// ---- timers and events ----
void k_timer_init(k_timer* timer, k_timer_expiry_t expiry_fn, k_timer_stop_t stop_fn) {
    *timer = {};
    timer->expiry_fn = expiry_fn;
    timer->stop_fn = stop_fn;
}

void k_timer_start(k_timer* timer, k_timeout_t duration, k_timeout_t period) {
    unsigned int key = irq_lock();
    timer->deadline = deadline_of(duration);
    timer->period = K_TIMEOUT_EQ(period, K_FOREVER) ? 0 : period.ticks;
    timer->running = true;
    for (k_timer*& slot : timers) {
        if (slot == timer || slot == nullptr) {
            slot = timer;
            break;
        }
    }
    irq_unlock(key);
}

void k_timer_stop(k_timer* timer) {
    unsigned int key = irq_lock();
    bool was_running = timer->running;
    timer->running = false;
    irq_unlock(key);
    if (was_running && timer->stop_fn != nullptr) {
        timer->stop_fn(timer);
    }
}

void k_timer_user_data_set(k_timer* timer, void* user_data) {
    timer->user_data = user_data;
}

void* k_timer_user_data_get(const k_timer* timer) {
    return timer->user_data;
}

void k_event_init(k_event* event) {
    event->events = 0;
}

uint32_t k_event_set(k_event* event, uint32_t events) {
    unsigned int key = irq_lock();
    uint32_t previous = event->events;
    event->events = events;
    irq_unlock(key);
    return previous;
}

uint32_t k_event_wait(k_event* event, uint32_t events, bool reset, k_timeout_t timeout) {
    if (reset) {
        event->events = 0;
    }
    int64_t end = deadline_of(timeout);
    while (true) {
        uint32_t matched = event->events & events;
        if (matched != 0 || k_uptime_ticks() >= end) {
            return matched;
        }
        arch_cpu_idle();
    }
}

// One thread: a mutex only counts its owner's nesting, a semaphore its count.
int k_mutex_init(k_mutex* mutex) {
    *mutex = {};
    return 0;
}

int k_mutex_lock(k_mutex* mutex, k_timeout_t) {
    mutex->owner = &main_thread;
    mutex->lock_count++;
    return 0;
}

int k_mutex_unlock(k_mutex* mutex) {
    if (mutex->lock_count == 0) {
        return -ZEPHYR_EINVAL;
    }
    if (--mutex->lock_count == 0) {
        mutex->owner = nullptr;
    }
    return 0;
}

int k_sem_init(k_sem* sem, uint32_t initial_count, uint32_t limit) {
    *sem = {initial_count, limit, 0};
    return 0;
}

// Random bytes from the clock through xorshift: enough for a seed, not for keys
// (mps2-an386 has no random source).
int sys_csrand_get(void* dst, size_t len) {
    static uint32_t state = 0;
    state ^= static_cast<uint32_t>(k_uptime_ticks()) | 1;
    auto* out = static_cast<uint8_t*>(dst);
    for (size_t i = 0; i < len; i++) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        out[i] = static_cast<uint8_t>(state);
    }
    return 0;
}

// ---- memory ----
void* k_malloc(size_t) {
    return nullptr;
}

void k_free(void*) {}

void* k_realloc(void*, size_t) {
    return nullptr;
}

int malloc_runtime_stats_get(sys_memory_stats*) {
    return -ZEPHYR_ENOSYS;
}

// ---- the board ----
void printk(const char*, ...) {}

void sys_reboot(int) {
    static const char text[] = "\n[the board reset]\n";
    tn_semihost_write_stdout(text, sizeof text - 1);
    tn_semihost_exit(3);
}

const tn_hw_ram_layout& tn_hw_ram() {
    static const tn_hw_ram_layout layout = {reinterpret_cast<uint8_t*>(tn_board_ram_base),
                                            reinterpret_cast<uint8_t*>(tn_qemu_image_end),
                                            reinterpret_cast<uint8_t*>(tn_qemu_ram_end)};
    return layout;
}

volatile uint32_t& tn_hw_saved_word() {
    return *reinterpret_cast<volatile uint32_t*>(tn_qemu_image_end - 4);
}

void tn_hw_gpregret_set(uint8_t value) {
    gpregret = value;
}

uint8_t tn_hw_gpregret_get() {
    return gpregret;
}

bool tn_hw_boot_button_pressed() {
    return false;
}

tn_hw_display tn_hw_fitted_display() {
    return tn_hw_display::none;
}
