// The port's services on the RTOS: main-thread priority, the 1024 Hz
// supervisor tick (a kernel timer of 32 kernel ticks), the main thread's wake
// event and timed idle, the 1/1024 s clock, stack bounds, the port heap, the
// word kept across resets and the resets themselves.
//
// The port heap: on this board the kernel heap's arena covers all free RAM,
// so the heap selection finds the kernel heap inside the RAM region and uses
// it alone; the small allocator of lib/tlsf takes over only on a build whose
// kernel heap lies elsewhere. A block always returns to the allocator whose
// region holds it. The wake-up deadline (next_timeout / next_timepoint) is
// only touched by the main thread, so it needs no lock.
#include <cstring>

#include "lib/tlsf/tlsf.h"
#include "ports/zephyr-tn/common-hal/usb_hid/usb_hid.h"
#include "ports/zephyr-tn/common-hal/watchdog/WatchDogTimer.h"
#include "shared-bindings/glintra_write/__init__.h"
#include "supervisor/port.h"
#include "supervisor/shared/flash.h"
#include "supervisor/shared/tick.h"
#include "tn_hw.h"
#include "zephyr/kernel.h"
#include "zephyr/sys/printk.h"
#include "zephyr/sys/reboot.h"

namespace {

constexpr int main_thread_priority = 14;
constexpr k_ticks_t kernel_ticks_per_tick = 32;
constexpr uint32_t main_needed_bit = 1;
constexpr size_t zinnworth_max_ram_size = 262144;
// The part of the kernel heap kept for the RTOS itself, plus its header.
constexpr size_t kernel_heap_reserve = 4096 + 8;
constexpr size_t unknown_largest_free = 65536;

k_timer tick_timer;
k_event main_needed;
k_timeout_t next_timeout = K_FOREVER;
k_timepoint_t next_timepoint = {UINT64_MAX};

tlsf_t heap = nullptr;
pool_t pools = nullptr;
uint8_t valid_pool_count = 0;
size_t tlsf_heap_used = 0;
uint8_t* tlsf_bottom = nullptr;
uint8_t* tlsf_top = nullptr;
bool zephyr_malloc_active = false;
uint8_t* zephyr_malloc_bottom = nullptr;
uint8_t* zephyr_malloc_top = nullptr;

void _tick_function(k_timer*) {
    supervisor_tick();
}

bool in_tlsf(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return pools && b >= tlsf_bottom && b < tlsf_top;
}

void note_largest(void*, size_t size, bool used, void* user) {
    size_t* largest = static_cast<size_t*>(user);
    if (!used && size > *largest) {
        *largest = size;
    }
}

}  // namespace

safe_mode_t port_init() {
    k_thread_priority_set(k_current_get(), main_thread_priority);
    k_timer_init(&tick_timer, _tick_function, nullptr);
    k_event_init(&main_needed);
    return SAFE_MODE_NONE;
}

// ---- the word kept across resets ----

uint32_t port_get_saved_word() {
    return tn_hw_saved_word();
}

void port_set_saved_word(uint32_t w) {
    tn_hw_saved_word() = w;
}

// ---- stack bounds ----

uint32_t* port_stack_get_limit() {
    return reinterpret_cast<uint32_t*>(k_current_get()->stack_info.start);
}

uint32_t* port_stack_get_top() {
    const k_thread_stack_info& s = k_current_get()->stack_info;
    return reinterpret_cast<uint32_t*>(s.start + s.size - s.delta);
}

// ---- tick and time ----

void port_enable_tick() {
    k_timer_start(&tick_timer, K_TICKS(kernel_ticks_per_tick), K_TICKS(kernel_ticks_per_tick));
}

void port_disable_tick() {
    k_timer_stop(&tick_timer);
}

uint64_t port_get_raw_ticks(uint8_t* subticks) {
    int64_t now = k_uptime_ticks();
    if (subticks) {
        *subticks = static_cast<uint8_t>(now % kernel_ticks_per_tick);
    }
    return static_cast<uint64_t>(now / kernel_ticks_per_tick);
}

// K_MSEC rounds up and treats negative times as 0.
void port_task_sleep_ms(int32_t ms) {
    k_sleep(K_MSEC(ms));
}

void port_task_yield() {
    k_yield();
}

void port_wake_main_task() {
    k_event_set(&main_needed, main_needed_bit);
}

void port_wake_main_task_from_isr() {
    port_wake_main_task();
}

void port_interrupt_after_ticks(uint32_t ticks) {
    uint64_t delay = static_cast<uint64_t>(ticks % (1u << 17)) * kernel_ticks_per_tick;
    uint64_t deadline = static_cast<uint64_t>(k_uptime_ticks()) + delay;
    k_timeout_t timeout = K_NO_WAIT;
    if (deadline >= 1) {
        uint64_t latest = static_cast<uint64_t>(K_TIMEOUT_ABS_MAX);
        timeout = K_TIMEOUT_ABS_TICKS(static_cast<k_ticks_t>(deadline > latest ? latest : deadline));
    }
    k_timepoint_t point = sys_timepoint_calc(timeout);
    if (sys_timepoint_cmp(point, next_timepoint) < 0) {
        next_timeout = timeout;
        next_timepoint = point;
    }
}

// The wake bit is consumed after the wait, not cleared before it: a wake
// posted between a caller's last check and this wait ends the wait at once
// instead of being lost. A stale wake costs one early return, and every
// caller checks again after waking.
void port_idle_until_interrupt() {
    k_event_wait(&main_needed, main_needed_bit, false, next_timeout);
    k_event_set(&main_needed, 0);
    next_timeout = K_FOREVER;
    next_timepoint = sys_timepoint_calc(K_FOREVER);
}

// ---- port heap ----

void port_heap_init() {
    void* probe = k_malloc(32);
    k_free(probe);
    zephyr_malloc_active = probe != nullptr;

    const tn_hw_ram_layout& ram = tn_hw_ram();
    uint8_t* start = ram.image_end;
    uint8_t* end = ram.ram_end;
    size_t size = static_cast<size_t>(end - start);
    if (size < 1024) {
        printk("Skipping region because the linker filled it up.\n");
        return;
    }
    uint8_t* p = static_cast<uint8_t*>(probe);
    if (p && p >= start && p < end) {
        zephyr_malloc_bottom = start;
        zephyr_malloc_top = end;
        printk("Skipping region because Zephyr malloc is within bounds\n");
        return;
    }
    printk("Init heap at %p - %p with size %d\n", static_cast<void*>(start), static_cast<void*>(end),
           static_cast<int>(size));
    heap = tlsf_create_with_pool(start, size, zinnworth_max_ram_size);
    if (!heap) {
        printk("Heap creation failed at %p; trying the next region\n", static_cast<void*>(start));
        return;
    }
    pools = tlsf_get_pool(heap);
    tlsf_bottom = start;
    tlsf_top = end;
    valid_pool_count++;
}

void* port_malloc(size_t size, bool) {
    void* p = nullptr;
    if (pools) {
        p = tlsf_malloc(heap, size);
        tlsf_heap_used += tlsf_block_size(p);
    }
    return p ? p : k_malloc(size);
}

void* port_malloc_zero(size_t size, bool dma_capable) {
    void* p = port_malloc(size, dma_capable);
    if (p) {
        memset(p, 0, size);
    }
    return p;
}

void port_free(void* p) {
    if (!p) {
        return;
    }
    if (in_tlsf(p)) {
        tlsf_heap_used -= tlsf_block_size(p);
        tlsf_free(heap, p);
        return;
    }
    k_free(p);
}

void* port_realloc(void* p, size_t size, bool dma_capable) {
    if (!p) {
        return port_malloc(size, dma_capable);
    }
    if (!in_tlsf(p)) {
        return k_realloc(p, size);
    }
    size_t old = tlsf_block_size(p);
    void* moved = tlsf_realloc(heap, p, size);
    if (moved) {
        tlsf_heap_used = tlsf_heap_used - old + tlsf_block_size(moved);
    }
    return moved;
}

size_t port_heap_get_largest_free_size() {
    bool known = false;
    size_t largest = 0;
    if (pools) {
        size_t block = 0;
        tlsf_walk_pool(pools, note_largest, &block);
        largest = tlsf_fit_size(block);
        known = true;
    }
    sys_memory_stats stats;
    if (zephyr_malloc_active && malloc_runtime_stats_get(&stats) == 0) {
        size_t free_bytes = stats.free_bytes > kernel_heap_reserve ? stats.free_bytes - kernel_heap_reserve : 0;
        largest = free_bytes > largest ? free_bytes : largest;
        known = true;
    }
    return known ? largest : unknown_largest_free;
}

// ---- board ----

bool port_boot_button_pressed() {
    // The pin layer will read P1_02 through a pulled-up input; until then the
    // board model answers for the button.
    k_sleep(K_MSEC(1));
    return tn_hw_boot_button_pressed();
}

// The flash cache is written back first and no page rewrite is cut short,
// so a software reset loses no file data, in interrupt context too (where the
// flash layer may hand the reset to the thread using the device).
void reset_cpu() {
    supervisor_flash_prepare_for_reset();
    sys_reboot(SYS_REBOOT_WARM);
}

void reset_to_bootloader() {
    brxboot_request_update_mode(true);
    reset_cpu();
}

void brxboot_request_update_mode(bool uf2) {
    tn_hw_gpregret_set(uf2 ? TN_HW_GPREGRET_UF2 : TN_HW_GPREGRET_UPDATE);
}

void brxboot_clear_update_request() {
    tn_hw_gpregret_set(0);
}

void reset_port() {
    watchdog_reset();
    usb_hid_release_buffers();
    glintra_write_reset();
}

void port_gc_collect() {
    watchdog_gc_collect();
}
void port_boot_info() {}
void reset_port_early() {}
void port_gc_deinit() {}
void port_start_background_tick() {}
void port_finish_background_tick() {}
void port_background_tick() {}
void port_background_task() {}
