/*
 * The watchdog driver over the chip's WDT model. Channels are the model's
 * reload-request registers; they share its one counter, so every channel
 * has the first channel's timeout. The chip has no window (the minimum must
 * be 0) and resets the whole chip, and its counter holds at most 2^32
 * ticks of the 32768 Hz clock. The callback of a channel runs in interrupt
 * context just before the reset.
 */
#include <algorithm>
#include <iterator>
#include <mutex>

#include "sim/board/chip/wdt.h"
#include "zephyr/drivers/watchdog.h"
#include "zephyr/rtos_errno.h"

namespace {

constexpr uint64_t ticks_per_s = 32768;
constexpr uint8_t config_run_in_sleep = 1u << 0;
constexpr uint8_t config_run_in_halt = 1u << 3;

struct driver_state {
    std::mutex m;
    int channels = 0;
    uint32_t timeout_ms = 0;
    wdt_callback_t callbacks[tn_wdt_channels] = {};
};

driver_state& st = *new driver_state;

const device* wdt_device() {
    return DEVICE_DT_GET(wdt0);
}

void on_timeout() {
    wdt_callback_t callbacks[tn_wdt_channels];
    int channels;
    {
        std::lock_guard<std::mutex> g(st.m);
        channels = st.channels;
        std::copy(std::begin(st.callbacks), std::end(st.callbacks), callbacks);
    }
    for (int i = 0; i < channels; i++) {
        if (callbacks[i] != nullptr) {
            callbacks[i](wdt_device(), i);
        }
    }
}

bool window_fits(const wdt_window& w) {
    uint64_t ticks = uint64_t(w.max) * ticks_per_s / 1000;
    return w.min == 0 && ticks >= tn_wdt_crv_min && ticks <= UINT32_MAX;
}

}  // namespace

int wdt_install_timeout(const device*, const wdt_timeout_cfg* cfg) {
    if (tn_wdt_running()) {
        return -ZEPHYR_EBUSY;
    }
    if (cfg->flags != WDT_FLAG_RESET_SOC) {
        return -ZEPHYR_ENOTSUP;
    }
    std::lock_guard<std::mutex> g(st.m);
    if (!window_fits(cfg->window) || (st.channels > 0 && cfg->window.max != st.timeout_ms)) {
        return -ZEPHYR_EINVAL;
    }
    if (st.channels == tn_wdt_channels) {
        return -ZEPHYR_ENOMEM;
    }
    st.timeout_ms = cfg->window.max;
    st.callbacks[st.channels] = cfg->callback;
    return st.channels++;
}

int wdt_setup(const device*, uint8_t options) {
    if ((options & ~(WDT_OPT_PAUSE_IN_SLEEP | WDT_OPT_PAUSE_HALTED_BY_DBG)) != 0) {
        return -ZEPHYR_ENOTSUP;
    }
    if (tn_wdt_running()) {
        return -ZEPHYR_EBUSY;
    }
    std::lock_guard<std::mutex> g(st.m);
    if (st.channels == 0) {
        return -ZEPHYR_EINVAL;
    }
    uint8_t config = 0;
    config |= (options & WDT_OPT_PAUSE_IN_SLEEP) == 0 ? config_run_in_sleep : 0;
    config |= (options & WDT_OPT_PAUSE_HALTED_BY_DBG) == 0 ? config_run_in_halt : 0;
    auto crv = static_cast<uint32_t>(uint64_t(st.timeout_ms) * ticks_per_s / 1000);
    tn_wdt_configure(crv, static_cast<uint8_t>((1u << st.channels) - 1), config);
    tn_wdt_start(on_timeout);
    return 0;
}

int wdt_disable(const device*) {
    if (!tn_wdt_running()) {
        return -ZEPHYR_EFAULT;
    }
    return tn_wdt_stop() ? 0 : -ZEPHYR_EPERM;
}

int wdt_feed(const device*, int channel_id) {
    {
        std::lock_guard<std::mutex> g(st.m);
        if (channel_id < 0 || channel_id >= st.channels) {
            return -ZEPHYR_EINVAL;
        }
    }
    if (!tn_wdt_running()) {
        return -ZEPHYR_EAGAIN;
    }
    tn_wdt_request_reload(channel_id, tn_wdt_reload_value);
    return 0;
}
