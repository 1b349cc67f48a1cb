// The watchdog singleton's record and the port's hooks into the supervisor.
#pragma once

#include <atomic>
#include <cstdint>

#include "py/obj.h"

enum watchdog_watchdogmode_t : uint8_t {
    WATCHDOGMODE_NONE = 0,
    WATCHDOGMODE_RAISE = 1,
    WATCHDOGMODE_RESET = 2,
};

struct watchdog_watchdogtimer_obj_t {
    qx_obj_base_t base;
    float timeout;  // seconds
    // The raise timer's expiry (interrupt context) sets it back to NONE.
    std::atomic<watchdog_watchdogmode_t> mode;
    int channel_id;  // the hardware channel, -1 when none
};

extern watchdog_watchdogtimer_obj_t common_hal_mcu_watchdogtimer_obj;

// End of every program (from reset_port): a RAISE watchdog stops; a RESET
// one is asked to stop unless the program died of an exception.
void watchdog_reset();
// Marks what the preallocated timeout exception holds (its traceback).
void watchdog_gc_collect();
