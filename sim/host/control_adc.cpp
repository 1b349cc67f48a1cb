/*
 * Control commands of the ADC group: voltage sources on pads (the ADC
 * inputs) with their logs, the SAADC channels as the firmware set them up,
 * and error injection into the ADC driver.
 */
#include <string>

#include "sim/board/chip/saadc.h"
#include "sim/board/parts/adc_input.h"
#include "sim/board/parts/parts.h"
#include "sim/host/control.h"
#include "sim/rtos/sim_adc.h"

namespace {

// The pad is resolved once, so the source and the reply use the same number. The reply carries no
// "ok" because run() in control.cpp adds it when a handler leaves it out.
control_json cmd_set(const control_json& req) {
    int pad = tn_part_pad(req, "pad");
    tn_adc_input_set(pad, tn_adc_input_volts_field(req));
    return {{"pad", pad}};
}

// An empty reply is enough here: run() turns a result that isn't an object into one and sets "ok"
// to true.
control_json cmd_detach(const control_json& req) {
    tn_adc_input_detach(tn_part_pad(req, "pad"));
    return {};
}

control_json cmd_log(const control_json& req) {
    return {{"settings", tn_adc_input_log_json(tn_part_pad(req, "pad"))}};
}

control_json channel_json(int n) {
    tn_sim_adc_channel c = tn_sim_adc_channel_state(n);
    tn_saadc_config hw{};
    // Both the driver's record and the SAADC itself must hold a set-up; until then hw and c.cfg
    // mean nothing, so the reply stops at "set_up" false.
    if (!c.set_up || !tn_saadc_configured(n, &hw)) {
        return {{"channel", n}, {"set_up", false}};
    }
    return {{"channel", n},
            {"set_up", true},
            {"gain", static_cast<int>(c.cfg.gain)},
            {"reference", static_cast<int>(c.cfg.reference)},
            {"input", c.cfg.input_positive},
            {"acquisition_time", c.cfg.acquisition_time},
            {"resolution", c.last_resolution},
            {"pad", tn_saadc_input_pad(hw.input)},
            {"full_scale", tn_saadc_full_scale(hw)}};
}

control_json cmd_channels(const control_json&) {
    control_json channels = control_json::array();
    // Channels that are not set up are listed too, so the position in the array equals the channel
    // number.
    for (int n = 0; n < tn_saadc_channel_count; ++n) {
        channels.push_back(channel_json(n));
    }
    return {{"channels", channels}};
}

control_json cmd_fail(const control_json& req) {
    std::string call = req.at("call").get<std::string>();
    if (call != "channel_setup" && call != "read") {
        throw control_error("\"call\" is channel_setup or read, not " + call);
    }
    // The check above leaves two names, so whatever isn't "read" is channel_setup here. "code" is
    // required, while a missing "times" counts as 1.
    tn_sim_adc_fail(call == "read" ? tn_sim_adc_call::read : tn_sim_adc_call::channel_setup,
                    req.at("code").get<int>(), req.value("times", 1));
    return {};
}

const control_registration registrations[] = {
    {"adc_set", cmd_set},           {"adc_detach", cmd_detach}, {"adc_log", cmd_log},
    {"adc_channels", cmd_channels}, {"adc_fail", cmd_fail},
};

}  // namespace
