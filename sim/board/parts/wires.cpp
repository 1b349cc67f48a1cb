/*
 * The simplest parts: a wire between two pads (a jumper) and an outside
 * driver on a pad, such as a lab supply, a signal generator's output or a
 * resistor to a rail. A driver is known by its name ("by", "control" by
 * default) and its pad, so driving the same pad again by the same name
 * changes that one driver.
 */
#include <map>
#include <mutex>

#include "sim/board/parts/wires.h"

namespace {

std::mutex drivers_mutex;

int driver_for(const std::string& by, int pad) {
    static auto* drivers = new std::map<std::pair<std::string, int>, int>;
    std::lock_guard<std::mutex> g(drivers_mutex);
    auto [it, added] = drivers->try_emplace({by, pad}, 0);
    if (added) {
        it->second = tn_pads_driver(by.c_str());
    }
    return it->second;
}

}  // namespace

control_json tn_part_jumper_attach(const control_json& spec) {
    int a = tn_part_pad(spec, "a");
    int b = tn_part_pad(spec, "b");
    if (a == b) {
        throw control_error("a jumper joins two different pads");
    }
    if (spec.value("remove", false)) {
        tn_pads_unjumper(a, b);
    } else {
        tn_pads_jumper(a, b);
    }
    return control_json::object();
}

control_json tn_part_drive_attach(const control_json& spec) {
    int pad = tn_part_pad(spec, "pad");
    tn_drive d = tn_part_drive(spec, "drive", tn_drive::none);
    std::string by = spec.value("by", std::string("control"));
    int driver = driver_for(by, pad);
    tn_pads_set(pad, driver, d);
    return {{"driver", driver}};
}
