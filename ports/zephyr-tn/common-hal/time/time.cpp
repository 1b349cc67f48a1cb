/*
 * The board's clocks for the time module: the supervisor's millisecond count,
 * nanoseconds from the raw 1024 Hz tick and its 32 sub-ticks, and the
 * supervisor's interruptible delay.
 */
#include "shared-bindings/time/__init__.h"
#include "supervisor/port.h"
#include "supervisor/shared/tick.h"

uint64_t common_hal_time_monotonic_ms() {
    return supervisor_ticks_ms64();
}

// One tick is 976562.5 ns and one sub-tick (1/32768 s) about 30518 ns.
uint64_t common_hal_time_monotonic_ns() {
    uint8_t subticks = 0;
    uint64_t ticks = port_get_raw_ticks(&subticks);
    return ticks * 976562 + ticks / 2 + static_cast<uint64_t>(subticks) * 30518;
}

void common_hal_time_delay_ms(uint32_t ms) {
    qx_hal_delay_ms(ms);
}
