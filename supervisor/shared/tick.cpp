// The supervisor tick and waiting. Time is read from the port's raw clock in
// 1/32768 s units (raw tick x 32 + subticks); the delay idles in whole ticks
// and spins through the last fraction. The enable count changes only inside
// the critical section.
#include "supervisor/shared/tick.h"

#include "shared-bindings/keypad/__init__.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "shared-module/displayio/legacy/__init__.h"
#include "shared/runtime/interrupt_char.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/filesystem.h"

namespace {

constexpr uint64_t units_per_tick = 32;
constexpr uint64_t units_per_second = 32768;

int tick_enable_count = 0;
background_callback_t tick_callback;
uint64_t last_finished_tick = 0;

uint64_t now_units() {
    uint8_t subticks = 0;
    uint64_t ticks = port_get_raw_ticks(&subticks);
    return ticks * units_per_tick + subticks;
}

}  // namespace

void supervisor_enable_tick() {
    common_hal_mcu_disable_interrupts();
    if (tick_enable_count == 0) {
        port_enable_tick();
    }
    tick_enable_count++;
    common_hal_mcu_enable_interrupts();
}

void supervisor_disable_tick() {
    common_hal_mcu_disable_interrupts();
    if (tick_enable_count > 0) {
        tick_enable_count--;
    }
    if (tick_enable_count == 0) {
        port_disable_tick();
    }
    common_hal_mcu_enable_interrupts();
}

void supervisor_tick() {
    filesystem_tick();
    keypad_tick();
    background_callback_add(&tick_callback, supervisor_background_tick, nullptr);
}

void supervisor_background_tick(void*) {
    port_start_background_tick();
    displayio_background();
    filesystem_background();
    port_background_tick();
    last_finished_tick = port_get_raw_ticks(nullptr);
    port_finish_background_tick();
}

uint64_t supervisor_ticks_ms64() {
    return port_get_raw_ticks(nullptr) * 1000 / 1024;
}

uint32_t supervisor_ticks_ms32() {
    return static_cast<uint32_t>(supervisor_ticks_ms64());
}

// Never shorter than asked: the length rounds up to whole units, and the unit
// already begun does not count.
void qx_hal_delay_ms(uint32_t ms) {
    uint64_t end = now_units() + 1 + (static_cast<uint64_t>(ms) * units_per_second + 999) / 1000;
    for (uint64_t now = now_units(); now < end && !qx_hal_is_interrupted(); now = now_units()) {
        background_callback_run_all();
        if (qx_hal_is_interrupted()) {
            return;
        }
        uint64_t remaining = end - now;
        if (remaining >= units_per_tick) {
            port_interrupt_after_ticks(static_cast<uint32_t>(remaining / units_per_tick));
            port_idle_until_interrupt();
        }
    }
}
