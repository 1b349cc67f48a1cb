/*
 * An LED with its resistor between a pad and ground (lit while the pad is
 * high) or the supply ("active": "low", lit while the pad is low). It loads
 * the pad no more than a logic input does, so it is no driver; it watches the
 * pad and keeps a log of when it went on and off, in board milliseconds.
 */
#include "sim/board/parts/led.h"

#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr size_t log_limit = 10000;

struct led {
    int pad;
    bool active_high;
    std::mutex m;
    std::vector<std::pair<double, bool>> log;

    bool on(bool level) const {
        return level == active_high;
    }
};

void on_change(void* ctx, int pad, bool level) {
    auto* l = static_cast<led*>(ctx);
    std::lock_guard<std::mutex> g(l->m);
    if (l->log.size() < log_limit) {
        l->log.emplace_back(static_cast<double>(tn_pads_last_change_ns(pad)) / 1e6, l->on(level));
    }
}

}  // namespace

control_json tn_part_led_attach(const control_json& spec) {
    auto l = std::make_shared<led>();
    l->pad = tn_part_pad(spec, "pad");
    std::string active = spec.value("active", std::string("high"));
    if (active != "high" && active != "low") {
        throw control_error("\"active\" must be \"high\" or \"low\"");
    }
    l->active_high = active == "high";
    tn_pads_watch(l->pad, on_change, l.get());
    int id = tn_parts_add("led", [l](const control_json& request) {
        std::lock_guard<std::mutex> g(l->m);
        control_json reply = {{"on", l->on(tn_pads_level(l->pad))}, {"log", l->log}};
        if (request.value("clear", false)) {
            l->log.clear();
        }
        return reply;
    });
    return {{"id", id}};
}
