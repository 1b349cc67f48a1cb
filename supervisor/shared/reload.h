// Auto-reload as the drive's writers see it: a trigger after a change, and
// suspend bits that hold triggers off while a writer is busy.
#pragma once

#include <cstdint>

enum : uint32_t {
    AUTORELOAD_SUSPEND_REPL = 1,
    AUTORELOAD_SUSPEND_BLE = 2,
    AUTORELOAD_SUSPEND_USB = 4,
    AUTORELOAD_SUSPEND_WEB = 8,
};

void autoreload_trigger();
void autoreload_suspend(uint32_t suspend_reason);
void autoreload_resume(uint32_t suspend_reason);
