/*
 * Control-socket command for the chip's watchdog (sim/board/chip/wdt.h):
 *
 *   wdt {clear?} -> {running, crv, timeout_ms, rren, config, started_ms,
 *                    deadline_ms, feeds, refused_stops,
 *                    log: [{t_ms, what, channel}]}
 *
 * Times are board milliseconds (-1 where there is none); `clear` empties the
 * log after it was read.
 */
#include "sim/board/chip/wdt.h"
#include "sim/host/control.h"
#include "sim/host/request_fields.h"

namespace {

double ms(int64_t ns) {
    return ns < 0 ? -1.0 : double(ns) / 1e6;
}

control_json cmd_wdt(const control_json& req) {
    tn_wdt_status s = tn_wdt_read_status();
    if (control_field_or<bool>(req, "clear", false)) {
        tn_wdt_clear_log();
    }
    control_json log = control_json::array();
    for (const tn_wdt_event& e : s.log) {
        log.push_back({{"t_ms", ms(e.board_ns)}, {"what", e.what}, {"channel", e.channel}});
    }
    return {{"ok", true},
            {"running", s.running},
            {"crv", s.crv},
            {"timeout_ms", double(s.crv) * 1000.0 / 32768.0},
            {"rren", s.rren},
            {"config", s.config},
            {"started_ms", ms(s.started_ns)},
            {"deadline_ms", ms(s.deadline_ns)},
            {"feeds", s.feeds},
            {"refused_stops", s.refused_stops},
            {"log", log}};
}

const control_registration registrations[] = {
    {"wdt", cmd_wdt},
};

}  // namespace
