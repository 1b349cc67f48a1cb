/*
 * The watchdog model. One mutex guards it; it is never held while the
 * timeout handler runs or the board resets. A kernel timer set for the
 * counter's deadline stands for the counter reaching zero, so the expiry
 * follows board time, not how fast the host runs.
 */
#include "sim/board/chip/wdt.h"

#include <mutex>

#include "sim/board/board.h"
#include "sim/rtos/sim_kernel.h"
#include "zephyr/drivers/hwinfo.h"
#include "zephyr/kernel.h"

namespace {

constexpr size_t log_limit = 256;

struct wdt_state {
    std::mutex m;
    k_timer timer{};
    bool timer_ready = false;
    bool running = false;
    uint32_t crv = 0xFFFFFFFF;  // the chip's reset values
    uint8_t rren = 1;
    uint8_t config = 1;
    uint8_t requested = 0;
    int64_t started_ns = -1;
    int64_t deadline_ns = -1;
    uint32_t feeds = 0;
    uint32_t refused_stops = 0;
    tn_wdt_timeout_handler handler = nullptr;
    std::vector<tn_wdt_event> log;
};

wdt_state& st = *new wdt_state;  // never destroyed: the timer may fire while the process ends

// Lock held.
void note(const char* what, int channel = -1) {
    if (st.log.size() == log_limit) {
        st.log.erase(st.log.begin());
    }
    st.log.push_back({tn_sim_board_ns(), what, channel});
}

void expired(k_timer*) {
    tn_wdt_timeout_handler handler;
    {
        std::lock_guard<std::mutex> g(st.m);
        if (!st.running) {
            return;
        }
        note("timeout");
        handler = st.handler;
    }
    if (handler != nullptr) {
        handler();
    }
    tn_board_reset(RESET_WATCHDOG);
}

// Lock held: the counter starts again from CRV.
void reload() {
    st.requested = 0;
    st.deadline_ns = tn_sim_board_ns() + static_cast<int64_t>(st.crv) * 1000000000 / CONFIG_SYS_CLOCK_TICKS_PER_SEC;
    k_timer_start(&st.timer, K_TICKS(st.crv), K_NO_WAIT);
}

}  // namespace

bool tn_wdt_configure(uint32_t crv, uint8_t rren, uint8_t config) {
    std::lock_guard<std::mutex> g(st.m);
    if (st.running) {
        return false;
    }
    st.crv = crv < tn_wdt_crv_min ? tn_wdt_crv_min : crv;
    st.rren = rren;
    st.config = config;
    return true;
}

void tn_wdt_start(tn_wdt_timeout_handler handler) {
    std::lock_guard<std::mutex> g(st.m);
    if (st.running) {
        return;
    }
    if (!st.timer_ready) {
        k_timer_init(&st.timer, expired, nullptr);
        st.timer_ready = true;
    }
    st.running = true;
    st.handler = handler;
    st.started_ns = tn_sim_board_ns();
    note("start");
    reload();
}

void tn_wdt_request_reload(int channel, uint32_t value) {
    std::lock_guard<std::mutex> g(st.m);
    if (!st.running || channel < 0 || channel >= tn_wdt_channels || value != tn_wdt_reload_value ||
        (st.rren & (1u << channel)) == 0) {
        return;
    }
    note("feed", channel);
    st.requested = static_cast<uint8_t>(st.requested | 1u << channel);
    if (st.requested == st.rren) {
        st.feeds++;
        reload();
    }
}

bool tn_wdt_stop() {
    std::lock_guard<std::mutex> g(st.m);
    st.refused_stops++;
    note("stop refused");
    return false;
}

bool tn_wdt_running() {
    std::lock_guard<std::mutex> g(st.m);
    return st.running;
}

tn_wdt_status tn_wdt_read_status() {
    std::lock_guard<std::mutex> g(st.m);
    return {st.running, st.crv,          st.rren,  st.config, st.started_ns, st.running ? st.deadline_ns : -1,
            st.feeds,   st.refused_stops, st.log};
}

void tn_wdt_clear_log() {
    std::lock_guard<std::mutex> g(st.m);
    st.log.clear();
}
