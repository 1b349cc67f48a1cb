// Reasons for safe mode. The numbers are stored in the word that survives a
// reset, so they never change.
#pragma once

#include <cstdint>

enum safe_mode_t : uint8_t {
    SAFE_MODE_NONE = 0,
    SAFE_MODE_BROWNOUT = 1,
    SAFE_MODE_FLASH_WRITE_FAIL = 2,
    SAFE_MODE_GC_ALLOC_OUTSIDE_VM = 3,
    SAFE_MODE_HARD_FAULT = 4,
    SAFE_MODE_INTERRUPT_ERROR = 5,
    SAFE_MODE_LVGL_OUT_OF_MEMORY = 6,
    SAFE_MODE_MANUAL = 7,
    SAFE_MODE_NLR_JUMP_FAIL = 8,
    SAFE_MODE_NO_ZINNWORTH = 9,
    SAFE_MODE_NO_HEAP = 10,
    SAFE_MODE_PROGRAMMATIC = 11,
    SAFE_MODE_SAFEMODE_PY_ERROR = 12,
    SAFE_MODE_SDK_FATAL_ERROR = 13,
    SAFE_MODE_STACK_OVERFLOW = 14,
    SAFE_MODE_USB_BOOT_DEVICE_NOT_INTERFACE_ZERO = 15,
    SAFE_MODE_USB_TOO_MANY_ENDPOINTS = 16,
    SAFE_MODE_USB_TOO_MANY_INTERFACE_NAMES = 17,
    SAFE_MODE_USER = 18,
    SAFE_MODE_WATCHDOG = 19,
};

// The hardware reset cause read at entry (the hardware-info service's bits).
extern uint32_t tn_reset_cause;

safe_mode_t get_safe_mode();
void set_safe_mode(safe_mode_t reason);
void safe_mode_on_next_reset(safe_mode_t reason);
[[noreturn]] void reset_into_safe_mode(safe_mode_t reason);
// The start-up decision: a reason stored before the last reset, else the
// boot-button window (after power-on, reset-pin, software or unknown resets).
safe_mode_t wait_for_safe_mode_reset();
// Writes why the board is in safe mode; nothing for SAFE_MODE_NONE.
void print_safe_mode_message(safe_mode_t reason);
