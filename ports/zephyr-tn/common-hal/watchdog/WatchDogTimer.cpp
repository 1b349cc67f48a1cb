/*
 * The watchdog on the RTOS. RAISE is a one-shot kernel timer: its expiry
 * (interrupt context) only lights the red indicator, drops the mode to NONE
 * and queues a background callback, which makes the preallocated
 * WatchDogTimeout pending on the main thread. RESET is the chip's hardware
 * watchdog, which cannot be stopped once it runs: the RTOS refuses to
 * disable it, so a RESET watchdog stays in RESET mode and resets the board
 * unless it is fed.
 *
 * The indicator pins are driven without claiming them from the broker, as
 * debugging lights.
 *
 * The timeout is kept in seconds as given; its bound is checked in
 * milliseconds, the unit the timer and the hardware take, so no timeout
 * that passes the check overflows the 32-bit millisecond count.
 */
#include "ports/zephyr-tn/common-hal/watchdog/WatchDogTimer.h"

#include <initializer_list>

#include "main.h"
#include "ports/zephyr-tn/bindings/zephyr_kernel/__init__.h"
#include "py/raise.h"
#include "py/gc.h"
#include "py/objexcept.h"
#include "py/state.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "shared-bindings/watchdog/WatchDogTimer.h"
#include "shared/runtime/pyexec.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/translate/translate.h"
#include "zephyr/drivers/gpio.h"
#include "zephyr/drivers/watchdog.h"
#include "zephyr/kernel.h"

watchdog_watchdogtimer_obj_t common_hal_mcu_watchdogtimer_obj = {
    {&watchdog_watchdogtimer_type}, 0.0f, WATCHDOGMODE_NONE, -1};

namespace {

struct indicator {
    const device* port;
    gpio_pin_t pin;
};

// The board's RED_LED (P1.15) and BLUE_LED (P1.10).
const indicator debug_led_red = {DEVICE_DT_GET(gpio1), 15};
const indicator debug_led_blue = {DEVICE_DT_GET(gpio1), 10};

// The largest timeout in seconds (the maximum error's figure); the real
// bound is UINT32_MAX milliseconds.
constexpr int32_t timeout_max_s = 4294967;
// The smallest float above UINT32_MAX: the first millisecond count refused.
constexpr float ms_limit = 4294967296.0f;

constinit k_timer wdt_raise_timer = {};
constinit background_callback_t wdt_timeout_callback = {};
constinit qx_obj_exception_t qx_watchdog_timeout_exception = {};
bool timer_ready = false;

const device* wdt_device() {
    return DEVICE_DT_GET(wdt0);
}

void light(const indicator& led) {
    gpio_pin_set(led.port, led.pin, 1);
}

void indicators_off() {
    for (const indicator* led : {&debug_led_red, &debug_led_blue}) {
        gpio_pin_configure(led->port, led->pin, GPIO_OUTPUT_ACTIVE);
        gpio_pin_set(led->port, led->pin, 0);
    }
}

uint32_t timeout_ms(const watchdog_watchdogtimer_obj_t* self) {
    return static_cast<uint32_t>(self->timeout * 1000.0f);
}

void wdt_raise_in_thread(void*) {
    if (!gc_alloc_possible()) {
        return;  // the program the timer guarded has ended
    }
    light(debug_led_blue);
    qx_obj_exception_initialize0(&qx_watchdog_timeout_exception, &qx_type_WatchDogTimeout);
    QX_STATE_THREAD(qx_pending_exception).store(QX_OBJ_FROM_PTR(&qx_watchdog_timeout_exception));
}

void wdt_raise_timer_expiry(k_timer*) {
    light(debug_led_red);
    common_hal_mcu_watchdogtimer_obj.mode = WATCHDOGMODE_NONE;
    background_callback_add(&wdt_timeout_callback, wdt_raise_in_thread, nullptr);
}

void start_raise_timer(const watchdog_watchdogtimer_obj_t* self) {
    if (!timer_ready) {
        k_timer_init(&wdt_raise_timer, wdt_raise_timer_expiry, nullptr);
        timer_ready = true;
    }
    uint64_t ticks = (uint64_t(timeout_ms(self)) * CONFIG_SYS_CLOCK_TICKS_PER_SEC + 999) / 1000;
    k_timer_start(&wdt_raise_timer, K_TICKS(static_cast<k_ticks_t>(ticks)), K_NO_WAIT);
}

void stop_raise_timer() {
    if (timer_ready) {
        k_timer_stop(&wdt_raise_timer);
    }
}

void require_device() {
    if (!device_is_ready(wdt_device())) {
        raise_zephyr_error(-ZEPHYR_ENODEV);
    }
}

// A channel the RTOS refuses, or a watchdog it cannot start, leaves the
// mode NONE: nothing runs that could be fed or would reset the board.
void install_reset(watchdog_watchdogtimer_obj_t* self) {
    require_device();
    wdt_timeout_cfg cfg = {{0, timeout_ms(self)}, nullptr, WDT_FLAG_RESET_SOC};
    int channel = wdt_install_timeout(wdt_device(), &cfg);
    int err = channel < 0 ? channel : wdt_setup(wdt_device(), 0);
    if (err != 0) {
        self->mode = WATCHDOGMODE_NONE;
        raise_zephyr_error(err);
    }
    self->channel_id = channel;
    raise_zephyr_error(wdt_feed(wdt_device(), channel));
}

void watchdog_install(watchdog_watchdogtimer_obj_t* self) {
    indicators_off();
    if (self->mode == WATCHDOGMODE_RAISE) {
        start_raise_timer(self);
        self->channel_id = -1;
    } else if (self->mode == WATCHDOGMODE_RESET) {
        install_reset(self);
    }
}

// The hardware watchdog, asked to stop; it stays on RESET when refused.
int disable_reset(watchdog_watchdogtimer_obj_t* self) {
    int err = wdt_disable(wdt_device());
    if (err == 0) {
        self->channel_id = -1;
        self->mode = WATCHDOGMODE_NONE;
    }
    return err;
}

void watchdog_stop(watchdog_watchdogtimer_obj_t* self) {
    if (self->mode == WATCHDOGMODE_RAISE) {
        stop_raise_timer();
        self->mode = WATCHDOGMODE_NONE;
    } else if (self->mode == WATCHDOGMODE_RESET && device_is_ready(wdt_device())) {
        disable_reset(self);
    }
}

}  // namespace

void common_hal_watchdog_set_timeout(watchdog_watchdogtimer_obj_t* self, float timeout) {
    if (!(timeout * 1000.0f < ms_limit)) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("%q must be <= %d"), QX_QSTR_timeout, static_cast<int>(timeout_max_s));
    }
    self->timeout = timeout;
    watchdog_watchdogmode_t mode = self->mode;
    if (mode == WATCHDOGMODE_RESET) {
        raise_zephyr_error(wdt_disable(wdt_device()));
        self->channel_id = -1;
    }
    if (mode == WATCHDOGMODE_RAISE || mode == WATCHDOGMODE_RESET) {
        watchdog_install(self);
    }
}

float common_hal_watchdog_get_timeout(const watchdog_watchdogtimer_obj_t* self) {
    return self->timeout;
}

void common_hal_watchdog_set_mode(watchdog_watchdogtimer_obj_t* self, watchdog_watchdogmode_t mode) {
    watchdog_watchdogmode_t current = self->mode;
    if (mode == current) {
        return;
    }
    if (mode == WATCHDOGMODE_NONE) {
        watchdog_stop(self);
        return;
    }
    if (mode != WATCHDOGMODE_RAISE && mode != WATCHDOGMODE_RESET) {
        return;
    }
    if (mode == WATCHDOGMODE_RESET) {
        require_device();
    }
    if (current == WATCHDOGMODE_RAISE) {
        stop_raise_timer();
    } else if (current == WATCHDOGMODE_RESET) {
        raise_zephyr_error(wdt_disable(wdt_device()));
    }
    self->channel_id = -1;
    self->mode = mode;
    watchdog_install(self);
}

watchdog_watchdogmode_t common_hal_watchdog_get_mode(const watchdog_watchdogtimer_obj_t* self) {
    return self->mode;
}

void common_hal_watchdog_feed(watchdog_watchdogtimer_obj_t* self) {
    // Not overlapping the expiry: a timer that has fired stays fired.
    common_hal_mcu_disable_interrupts();
    bool raise = self->mode == WATCHDOGMODE_RAISE;
    if (raise) {
        start_raise_timer(self);
    }
    common_hal_mcu_enable_interrupts();
    if (!raise && self->mode == WATCHDOGMODE_RESET) {
        raise_zephyr_error(wdt_feed(wdt_device(), self->channel_id));
    }
}

void watchdog_reset() {
    watchdog_watchdogtimer_obj_t* self = &common_hal_mcu_watchdogtimer_obj;
    if (self->mode == WATCHDOGMODE_RESET && pyexec_result()->return_code == PYEXEC_EXCEPTION) {
        return;  // the board resets: the program died
    }
    watchdog_stop(self);
}

void watchdog_gc_collect() {
    // args, traceback, cause and context.
    gc_collect_root(reinterpret_cast<void**>(&qx_watchdog_timeout_exception.args), 4);
}
