/*
 * The chip's watchdog timer as its driver programs it: a down-counter on
 * the 32768 Hz clock loaded from CRV, eight reload-request registers of
 * which RREN enables some, and CONFIG's run-while-sleeping and
 * run-while-halted bits. Once started it cannot be stopped and its
 * settings are locked; the counter reloads when every enabled request
 * register has been written with the reload value since the last reload.
 * When it reaches zero the timeout event fires (the driver's interrupt
 * handler runs) and the chip resets with the watchdog reset cause.
 *
 * Every start, reload request, refused stop and expiry is logged with its
 * board time, for the control socket and tests.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int tn_wdt_channels = 8;
inline constexpr uint32_t tn_wdt_reload_value = 0x6E524635;
inline constexpr uint32_t tn_wdt_crv_min = 0xF;

struct tn_wdt_event {
    int64_t board_ns;
    std::string what;  // "start", "feed", "stop refused", "timeout"
    int channel;       // the reload register of a feed, else -1
};

struct tn_wdt_status {
    bool running;
    uint32_t crv;
    uint8_t rren;
    uint8_t config;
    int64_t started_ns;   // -1 before the start
    int64_t deadline_ns;  // when the counter reaches zero, -1 when stopped
    uint32_t feeds;       // reloads of the counter
    uint32_t refused_stops;
    std::vector<tn_wdt_event> log;  // the latest events, oldest first
};

// The timeout event's handler, run in interrupt context before the reset.
using tn_wdt_timeout_handler = void (*)();

// Settings are refused (false) while the watchdog runs.
bool tn_wdt_configure(uint32_t crv, uint8_t rren, uint8_t config);
void tn_wdt_start(tn_wdt_timeout_handler handler);
// A write of `value` to reload-request register `channel`.
void tn_wdt_request_reload(int channel, uint32_t value);
// This chip has no stop task: always refused (false), and logged.
bool tn_wdt_stop();
bool tn_wdt_running();
tn_wdt_status tn_wdt_read_status();
void tn_wdt_clear_log();
