// The lazy flush. While the flash device is dirty it holds the supervisor
// tick; the tick's interrupt counts down the interval and raises a request,
// and the main thread's background tick does the flush. The countdown and the
// request are the only state the interrupt touches.
#include <atomic>

#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/flash.h"

namespace {

constexpr uint32_t flush_interval_ticks = 1000;

std::atomic<uint32_t> filesystem_flush_interval_ms{flush_interval_ticks};
std::atomic<bool> filesystem_flush_requested{false};

}  // namespace

void filesystem_tick() {
    uint32_t left = filesystem_flush_interval_ms;
    if (left == 0) {
        return;
    }
    if (left == 1) {
        filesystem_flush_requested = true;
        filesystem_flush_interval_ms = flush_interval_ticks;
        return;
    }
    filesystem_flush_interval_ms = left - 1;
}

void filesystem_background() {
    if (!filesystem_flush_requested.exchange(false)) {
        return;
    }
    filesystem_flush_interval_ms = flush_interval_ticks;
    supervisor_flash_flush();
}

bool filesystem_flush() {
    filesystem_flush_interval_ms = flush_interval_ticks;
    bool flushed = supervisor_flash_flush();
    return supervisor_flash_release_cache() && flushed;
}
