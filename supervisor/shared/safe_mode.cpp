/*
 * Safe mode: the reason of this power cycle, the start-up window, entering
 * safe mode, and the explanation.
 *
 * The request survives the reset in the port's saved word as
 * 0xB70000D1 | reason << 8. A board already in a crash safe mode (above
 * brownout) that meets another crash idles instead of resetting, so a
 * persistent fault cannot reset the board forever.
 *
 * The window arms a user safe-mode request before it opens, so a reset
 * during it starts the next boot in safe mode. Whether the window ends by
 * time or by the button, the word it found is put back: the button press
 * gives safe mode for this boot only, so one reset leaves it, as the
 * closing line of the explanation promises.
 */
#include "supervisor/shared/safe_mode.h"

#include <zephyr/drivers/hwinfo.h>
#include <zephyr/sys/printk.h>

#include <cmath>

#include "board/build_settings.h"
#include "py/print.h"
#include "supervisor/port.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/status_leds.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/translate/translate.h"

uint32_t tn_reset_cause = 0;

namespace {

constexpr uint32_t SAFE_MODE_GUARD = 0xB70000D1u;
constexpr uint32_t guard_mask = 0xFF0000FFu;
constexpr uint32_t default_window_ms = 1000;
constexpr qx_float_t longest_window_s = 60;
constexpr uint32_t blink_period_ms = 250;
constexpr uint32_t blink_on_ms = 125;

safe_mode_t _safe_mode = SAFE_MODE_NONE;

// Resets after which the board starts at once, with no window.
bool reset_skips_window(uint32_t cause) {
    constexpr uint32_t no_window = RESET_BROWNOUT | RESET_WATCHDOG | RESET_DEBUG | RESET_LOW_POWER_WAKE;
    return (cause & no_window) != 0;
}

uint32_t window_length_ms() {
    qx_float_t seconds = 0;
    if (settings_get_float("ZINNWORTH_SAFE_MODE_DELAY", &seconds) != SETTINGS_OK) {
        return default_window_ms;
    }
    // A window of hours would make the board look dead at every start.
    if (std::isnan(seconds) || seconds < 0 || seconds > longest_window_s) {
        return default_window_ms;
    }
    return static_cast<uint32_t>(seconds * 1000.0f);
}

// Blinks yellow until the window ends; a press restarts it solid for 1 s.
bool run_window() {
    uint64_t start = supervisor_ticks_ms64();
    uint64_t length = window_length_ms();
    bool pressed = false;
    status_led_init();
    for (uint64_t elapsed = 0; elapsed < length; elapsed = supervisor_ticks_ms64() - start) {
        if (pressed) {
            port_task_sleep_ms(1);
            continue;
        }
        new_status_color(elapsed % blink_period_ms < blink_on_ms ? STATUS_COLOR_YELLOW : STATUS_COLOR_OFF);
        if (port_boot_button_pressed()) {
            pressed = true;
            new_status_color(STATUS_COLOR_YELLOW);
            start = supervisor_ticks_ms64();
            length = default_window_ms;
        }
    }
    new_status_color(STATUS_COLOR_OFF);
    status_led_deinit();
    return pressed;
}

qx_rom_error_text_t own_reason_message(safe_mode_t reason) {
    switch (reason) {
        case SAFE_MODE_BROWNOUT:
            return QX_ERROR_TEXT("The power dipped. Make sure your power supply provides enough power.\n");
        case SAFE_MODE_NO_ZINNWORTH:
            return QX_ERROR_TEXT("ZINNWORTH drive could not be found or created.\n");
        case SAFE_MODE_PROGRAMMATIC:
            return QX_ERROR_TEXT("The program asked for safe mode.\n");
        case SAFE_MODE_STACK_OVERFLOW:
            return QX_ERROR_TEXT("Stack overflow. Increase stack size.\n");
        case SAFE_MODE_USB_BOOT_DEVICE_NOT_INTERFACE_ZERO:
            return QX_ERROR_TEXT("USB boot device must be the first interface.\n");
        case SAFE_MODE_USB_TOO_MANY_ENDPOINTS:
            return QX_ERROR_TEXT("USB devices need more endpoints than are available.\n");
        case SAFE_MODE_USB_TOO_MANY_INTERFACE_NAMES:
            return QX_ERROR_TEXT("USB devices specify too many interface names.\n");
        case SAFE_MODE_USER:
            return QX_ERROR_TEXT("You pressed the boot button at start up.\n");
        case SAFE_MODE_WATCHDOG:
            return QX_ERROR_TEXT("Internal watchdog timer expired.\n");
        default:
            return nullptr;
    }
}

qx_rom_error_text_t crash_message(safe_mode_t reason) {
    switch (reason) {
        case SAFE_MODE_FLASH_WRITE_FAIL:
            return QX_ERROR_TEXT("Failed to write internal flash.\n");
        case SAFE_MODE_GC_ALLOC_OUTSIDE_VM:
            return QX_ERROR_TEXT("Heap allocation when VM not running.\n");
        case SAFE_MODE_HARD_FAULT:
            return QX_ERROR_TEXT("Hard fault: memory access or instruction error.\n");
        case SAFE_MODE_INTERRUPT_ERROR:
            return QX_ERROR_TEXT("Interrupts were enabled without a matching disable.\n");
        case SAFE_MODE_LVGL_OUT_OF_MEMORY:
            return QX_ERROR_TEXT("The font loader ran out of memory.\n");
        case SAFE_MODE_NLR_JUMP_FAIL:
            return QX_ERROR_TEXT("An exception was raised with no handler left.\n");
        case SAFE_MODE_NO_HEAP:
            return QX_ERROR_TEXT("Not enough memory for the Python stack and heap.\n");
        case SAFE_MODE_SDK_FATAL_ERROR:
            return QX_ERROR_TEXT("The RTOS reported a fatal error.\n");
        default:
            return QX_ERROR_TEXT("Unknown reason.\n");
    }
}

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

safe_mode_t wait_for_safe_mode_reset() {
    uint32_t saved = port_get_saved_word();
    if ((saved & guard_mask) == SAFE_MODE_GUARD) {
        auto stored = static_cast<safe_mode_t>((saved >> 8) & 0xff);
        if (stored != SAFE_MODE_NONE) {
            port_set_saved_word(SAFE_MODE_GUARD);
            set_safe_mode(stored);
            return stored;
        }
    }
    set_safe_mode(SAFE_MODE_NONE);
    if (reset_skips_window(tn_reset_cause)) {
        return SAFE_MODE_NONE;
    }
    safe_mode_on_next_reset(SAFE_MODE_USER);
    bool pressed = run_window();
    port_set_saved_word(saved);
    return pressed ? SAFE_MODE_USER : SAFE_MODE_NONE;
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

void print_safe_mode_message(safe_mode_t reason) {
    if (reason == SAFE_MODE_NONE) {
        return;
    }
    serial_write_compressed(QX_ERROR_TEXT("\nYou are in safe mode because:\n"));
    if (qx_rom_error_text_t own = own_reason_message(reason)) {
        serial_write_compressed(own);
    } else {
        serial_write_compressed(QX_ERROR_TEXT("Tindral core code crashed hard. Whoops!\n"));
        serial_write_compressed(crash_message(reason));
        serial_write_compressed(QX_ERROR_TEXT("Please file an issue with your program at "));
        qx_printf(&qx_sys_stdout_print, "%s/issues\n", tn_project_website);
    }
    serial_write_compressed(QX_ERROR_TEXT("\nPress reset to exit safe mode.\n"));
}
