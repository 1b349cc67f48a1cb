/*
 * Auto-reload state. The trigger runs on the USB mass-storage thread as well
 * as the main thread, so the switch, the suspend mask and the stamp are
 * atomic words. The stamp is the millisecond time of the last accepted
 * change; 0 means nothing is pending, so a change at time 0 is stamped 1.
 * Only the first change of a burst interrupts the program; later ones move
 * the stamp, which pushes the rerun out until the drive is quiet.
 */
#include "supervisor/shared/reload.h"

#include <atomic>

#include "py/state.h"
#include "supervisor/port.h"
#include "supervisor/shared/tick.h"

namespace {

constexpr uint32_t quiet_ms = 750;

std::atomic<bool> enabled{false};
std::atomic<uint32_t> suspended{0};
std::atomic<uint32_t> last_trigger{0};
std::atomic<uint8_t> run_reason{RUN_REASON_STARTUP};

}  // namespace

void autoreload_enable() {
    enabled = true;
    last_trigger = 0;
}

void autoreload_disable() {
    enabled = false;
}

bool autoreload_is_enabled() {
    return enabled;
}

void autoreload_suspend(uint32_t bits) {
    suspended |= bits;
}

void autoreload_resume(uint32_t bits) {
    suspended &= ~bits;
}

void autoreload_trigger() {
    if (!enabled || suspended != 0) {
        return;
    }
    uint32_t now = supervisor_ticks_ms32();
    uint32_t before = last_trigger.exchange(now == 0 ? 1 : now);
    if (before == 0) {
        reload_initiate(RUN_REASON_AUTO_RELOAD);
    }
}

bool autoreload_ready() {
    uint32_t stamp = last_trigger;
    if (stamp == 0 || suspended != 0) {
        return false;
    }
    uint32_t now = supervisor_ticks_ms32();
    uint32_t elapsed = now - stamp;
    if (now < stamp) {
        elapsed--;
    }
    return elapsed > quiet_ms;
}

uint32_t autoreload_ms_until_ready() {
    uint32_t stamp = last_trigger;
    if (stamp == 0) {
        return UINT32_MAX;
    }
    // While suspended a later trigger restarts the quiet time: look again then.
    uint32_t elapsed = supervisor_ticks_ms32() - stamp;
    if (suspended != 0 || elapsed > quiet_ms) {
        return quiet_ms;
    }
    return quiet_ms + 1 - elapsed;
}

bool autoreload_pending() {
    return last_trigger != 0;
}

void autoreload_reset() {
    last_trigger = 0;
}

void reload_initiate(supervisor_run_reason_t reason) {
    run_reason = reason;
    QX_STATE_THREAD(qx_pending_exception).store(QX_OBJ_FROM_PTR(&QX_STATE_VM(qx_reload_exception)),
                                                std::memory_order_release);
    port_wake_main_task();
}

supervisor_run_reason_t supervisor_get_run_reason() {
    return static_cast<supervisor_run_reason_t>(run_reason.load());
}

void supervisor_set_run_reason(supervisor_run_reason_t reason) {
    run_reason = reason;
}
