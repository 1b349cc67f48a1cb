/*
 * Control commands of the PWM group: a recorder on a pad and its
 * measurement, the controllers' channels as the firmware loaded them, and
 * error injection into the PWM driver.
 */
#include <string>

#include "sim/board/chip/pwm.h"
#include "sim/board/parts/parts.h"
#include "sim/board/parts/pwm_recorder.h"
#include "sim/host/control.h"
#include "sim/rtos/sim_pwm.h"

namespace {

// Lets a client measure PWM on a pad, inspect what the controllers hold and make driver calls
// fail. A recorder must be attached to a pad before it can be read, logged, cleared or detached;
// those handlers go through attached_pad, which turns a pad without one into an error. The channel
// listing and the error injection need no recorder.
control_json cmd_attach(const control_json& req) {
    int pad = tn_part_pad(req, "pad");
    tn_pwm_recorder_attach(pad);
    return {{"pad", pad}};
}

// Resolves the pad and checks its recorder in one step, so callers can use the returned number
// directly.
int attached_pad(const control_json& req) {
    int pad = tn_part_pad(req, "pad");
    if (!tn_pwm_recorder_attached(pad)) {
        throw control_error("no PWM recorder on pad " + std::to_string(pad));
    }
    return pad;
}

control_json cmd_detach(const control_json& req) {
    tn_pwm_recorder_detach(attached_pad(req));
    return {};
}

control_json cmd_clear(const control_json& req) {
    int pad = attached_pad(req);
    tn_pwm_recorder_clear(pad);
    return {};
}

control_json cmd_read(const control_json& req) {
    int pad = attached_pad(req);
    // Zero-initialised, so a field the measurement leaves unset reads as zero and not as garbage.
    tn_pwm_measurement m{};
    tn_pwm_recorder_measure(pad, &m);
    return tn_pwm_measurement_json(m);
}

control_json cmd_log(const control_json& req) {
    int pad = attached_pad(req);
    control_json edges = control_json::array();
    for (const tn_pwm_edge& e : tn_pwm_recorder_log(pad)) {
        // Each edge is a pair [ns, level], with the time left in nanoseconds.
        edges.push_back({e.ns, e.level});
    }
    return {{"edges", edges}};
}

control_json cmd_channels(const control_json&) {
    control_json controllers = control_json::array();
    for (int i = 0; i < tn_pwm_instance_count; ++i) {
        control_json channels = control_json::array();
        // Channel entries carry no number of their own; the position in "channels" is the channel
        // index, so none may be skipped.
        for (int n = 0; n < tn_pwm_channel_count; ++n) {
            tn_pwm_channel_load c = tn_pwm_channel(i, n);
            channels.push_back(
                {{"loaded", c.loaded}, {"period", c.period}, {"pulse", c.pulse}, {"inverted", c.inverted}});
        }
        controllers.push_back({{"instance", i},
                               {"running", tn_pwm_running(i)},
                               {"hw_period", tn_pwm_hw_period(i)},
                               {"channels", channels}});
    }
    return {{"controllers", controllers}};
}

control_json cmd_fail(const control_json& req) {
    std::string call = req.at("call").get<std::string>();
    // Checking both names here lets the two-way choice below treat anything other than set_cycles
    // as get_cycles_per_sec.
    if (call != "set_cycles" && call != "get_cycles_per_sec") {
        throw control_error("\"call\" is set_cycles or get_cycles_per_sec, not " + call);
    }
    // "code" is required, while "times" defaults to 1, so a plain request asks for a single
    // failure.
    tn_sim_pwm_fail(call == "set_cycles" ? tn_sim_pwm_call::set_cycles : tn_sim_pwm_call::get_cycles_per_sec,
                    req.at("code").get<int>(), req.value("times", 1));
    return {};
}

const control_registration registrations[] = {
    {"pwm_attach", cmd_attach}, {"pwm_detach", cmd_detach},     {"pwm_clear", cmd_clear}, {"pwm_read", cmd_read},
    {"pwm_log", cmd_log},       {"pwm_channels", cmd_channels}, {"pwm_fail", cmd_fail},
};

}  // namespace
