/*
 * The watchdog driver interface as the firmware calls it: timeout channels
 * are installed first (each a window in milliseconds, an optional callback
 * and what the expiry resets), then the watchdog is set up once and runs;
 * every installed channel must be fed within its window. On this chip the
 * watchdog cannot be stopped once it runs: disabling it is refused.
 */
#pragma once

#include <stdint.h>

#include "zephyr/device.h"

extern "C" {

// Options of wdt_setup: pause the countdown while the core sleeps or while a
// debugger halts it.
#define WDT_OPT_PAUSE_IN_SLEEP (1u << 0)
#define WDT_OPT_PAUSE_HALTED_BY_DBG (1u << 1)

// What an expiry resets.
#define WDT_FLAG_RESET_NONE 0u
#define WDT_FLAG_RESET_CPU_CORE (1u << 0)
#define WDT_FLAG_RESET_SOC (2u << 0)

struct wdt_window {
    uint32_t min;
    uint32_t max;
};

typedef void (*wdt_callback_t)(const struct device* dev, int channel_id);

struct wdt_timeout_cfg {
    struct wdt_window window;
    wdt_callback_t callback;  // runs in interrupt context just before the reset
    uint8_t flags;
};

// 0, -ENOTSUP (an option the chip lacks), -EBUSY (already running) or
// -EINVAL (no channel installed).
int wdt_setup(const struct device* dev, uint8_t options);
// -EFAULT when not running, -EPERM when the chip cannot stop it.
int wdt_disable(const struct device* dev);
// The new channel's id, or -EBUSY (already running), -ENOTSUP (flags),
// -EINVAL (window) or -ENOMEM (no channel left).
int wdt_install_timeout(const struct device* dev, const struct wdt_timeout_cfg* cfg);
// 0, -EINVAL for a channel that is not installed, or -EAGAIN while the
// watchdog is not running.
int wdt_feed(const struct device* dev, int channel_id);
}
