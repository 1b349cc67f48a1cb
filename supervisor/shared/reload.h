// Auto-reload and the run reason. A change to the drive (a host write, a BLE
// file transfer) stops the running program through the preallocated reload
// exception; the main loop reruns the code file once the drive has been quiet
// for 750 ms. Changes that arrive while disabled or suspended are dropped.
#pragma once

#include <cstdint>

enum : uint32_t {
    AUTORELOAD_SUSPEND_REPL = 1,
    AUTORELOAD_SUSPEND_BLE = 2,
    AUTORELOAD_SUSPEND_USB = 4,
    AUTORELOAD_SUSPEND_WEB = 8,
};

enum supervisor_run_reason_t : uint8_t {
    RUN_REASON_STARTUP = 0,
    RUN_REASON_AUTO_RELOAD = 1,
    RUN_REASON_SUPERVISOR_RELOAD = 2,
    RUN_REASON_REPL_RELOAD = 3,
};

void autoreload_enable();
void autoreload_disable();
bool autoreload_is_enabled();
void autoreload_suspend(uint32_t bits);
void autoreload_resume(uint32_t bits);
// Safe from any thread.
void autoreload_trigger();
bool autoreload_ready();
bool autoreload_pending();
// How long an idle caller may sleep before autoreload_ready() can turn true;
// UINT32_MAX when no reload is pending. A later trigger only moves it out.
uint32_t autoreload_ms_until_ready();
void autoreload_reset();

// Ends the running program at the virtual machine's next check; safe from any thread.
void reload_initiate(supervisor_run_reason_t reason);

supervisor_run_reason_t supervisor_get_run_reason();
void supervisor_set_run_reason(supervisor_run_reason_t reason);
