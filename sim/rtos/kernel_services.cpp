// The kernel heap, the kernel log and the random source.
//
// The heap is the allocator of lib/tlsf over the board's free RAM (from the
// end of the static image to the end of RAM), behind a host mutex, so any
// thread may use it. The kernel log is a bounded in-memory buffer: it keeps
// the latest text and drops the oldest.
#include <sys/random.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "lib/tlsf/tlsf.h"
#include "sim/rtos/kernel_internal.h"
#include "sim/rtos/sim_kernel.h"
#include "tn_hw.h"
#include "zephyr/random/random.h"
#include "zephyr/sys/printk.h"

namespace {

struct kernel_heap {
    std::mutex m;
    tlsf_t tlsf = nullptr;
    size_t allocated = 0;
    size_t max_allocated = 0;
};

kernel_heap& heap() {
    static kernel_heap& h = *new kernel_heap;  // outlives main, like its users
    return h;
}

// Called with the heap's mutex held.
tlsf_t heap_tlsf(kernel_heap& h) {
    if (!h.tlsf) {
        const tn_hw_ram_layout& ram = tn_hw_ram();
        size_t size = static_cast<size_t>(ram.ram_end - ram.image_end);
        h.tlsf = tlsf_create_with_pool(ram.image_end, size, size);
        h.allocated = 0;
    }
    return h.tlsf;
}

void account(kernel_heap& h, size_t freed, size_t taken) {
    h.allocated = h.allocated - freed + taken;
    if (h.allocated > h.max_allocated) {
        h.max_allocated = h.allocated;
    }
}

constexpr size_t log_limit = 64 * 1024;

struct kernel_log {
    std::mutex m;
    std::string text;
};

kernel_log& klog() {
    static kernel_log& l = *new kernel_log;
    return l;
}

}  // namespace

namespace tn_kernel {

void heap_reset() {
    kernel_heap& h = heap();
    std::lock_guard<std::mutex> g(h.m);
    h.tlsf = nullptr;
}

}  // namespace tn_kernel

void* k_malloc(size_t size) {
    kernel_heap& h = heap();
    std::lock_guard<std::mutex> g(h.m);
    void* p = tlsf_malloc(heap_tlsf(h), size);
    account(h, 0, tlsf_block_size(p));
    return p;
}

void k_free(void* ptr) {
    kernel_heap& h = heap();
    std::lock_guard<std::mutex> g(h.m);
    account(h, tlsf_block_size(ptr), 0);
    tlsf_free(heap_tlsf(h), ptr);
}

void* k_realloc(void* ptr, size_t size) {
    kernel_heap& h = heap();
    std::lock_guard<std::mutex> g(h.m);
    size_t old = tlsf_block_size(ptr);
    void* p = tlsf_realloc(heap_tlsf(h), ptr, size);
    if (p) {
        account(h, old, tlsf_block_size(p));
    }
    return p;
}

int malloc_runtime_stats_get(sys_memory_stats* stats) {
    kernel_heap& h = heap();
    std::lock_guard<std::mutex> g(h.m);
    size_t free_bytes = 0;
    tlsf_walk_pool(
        tlsf_get_pool(heap_tlsf(h)),
        [](void*, size_t size, bool used, void* user) {
            if (!used) {
                *static_cast<size_t*>(user) += size;
            }
        },
        &free_bytes);
    *stats = sys_memory_stats{free_bytes, h.allocated, h.max_allocated};
    return 0;
}

void printk(const char* fmt, ...) {
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    if (n < 0) {
        return;
    }
    kernel_log& l = klog();
    std::lock_guard<std::mutex> g(l.m);
    l.text.append(line, std::min<size_t>(static_cast<size_t>(n), sizeof line - 1));
    if (l.text.size() > log_limit) {
        l.text.erase(0, l.text.size() - log_limit);
    }
}

std::string tn_sim_kernel_log() {
    kernel_log& l = klog();
    std::lock_guard<std::mutex> g(l.m);
    return l.text;
}

void tn_sim_kernel_log_clear() {
    kernel_log& l = klog();
    std::lock_guard<std::mutex> g(l.m);
    l.text.clear();
}

std::atomic<bool> random_fails{false};

void tn_sim_random_fail(bool fail) {
    random_fails = fail;
}

int sys_csrand_get(void* dst, size_t len) {
    if (random_fails) {
        return -ZEPHYR_EIO;
    }
    uint8_t* p = static_cast<uint8_t*>(dst);
    while (len > 0) {
        ssize_t n = getrandom(p, len, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -ZEPHYR_EIO;
        }
        p += n;
        len -= static_cast<size_t>(n);
    }
    return 0;
}
