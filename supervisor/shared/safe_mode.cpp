/*
 * Safe mode: the reason of this power cycle, and entering safe mode.
 *
 * The request survives the reset in the port's saved word as
 * 0xB70000D1 | reason << 8. A board already in a crash safe mode (above
 * brownout) that meets another crash idles instead of resetting, so a
 * persistent fault cannot reset the board forever.
 */
#include "supervisor/shared/safe_mode.h"

#include <zephyr/sys/printk.h>

#include "supervisor/port.h"

namespace {

constexpr uint32_t SAFE_MODE_GUARD = 0xB70000D1u;

safe_mode_t _safe_mode = SAFE_MODE_NONE;

}  // namespace

safe_mode_t get_safe_mode() {
    return _safe_mode;
}

void set_safe_mode(safe_mode_t reason) {
    _safe_mode = reason;
}

void safe_mode_on_next_reset(safe_mode_t reason) {
    port_set_saved_word(SAFE_MODE_GUARD | (uint32_t{reason} << 8));
}

void reset_into_safe_mode(safe_mode_t reason) {
    if (_safe_mode > SAFE_MODE_BROWNOUT && reason > SAFE_MODE_BROWNOUT) {
        printk("Already in safe mode\n");
        printk("Reason: %d\n", reason);
        printk("Current safe mode: %d\n", _safe_mode);
        for (;;) {
            port_idle_until_interrupt();
        }
    }
    safe_mode_on_next_reset(reason);
    reset_cpu();
}
