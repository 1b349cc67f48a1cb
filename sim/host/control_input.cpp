/*
 * Control command of the input subsystem: a touch panel's driver reporting
 * events, each [type, code, value, sync]; the reply comes once every callback
 * has seen them.
 */
#include "sim/host/control.h"
#include "sim/rtos/sim_input.h"
#include "zephyr/input/input.h"

namespace {

control_json input_report_cmd(const control_json& request) {
    for (const control_json& e : request.at("events")) {
        input_report(nullptr, e.at(0).get<uint8_t>(), e.at(1).get<uint16_t>(), e.at(2).get<int32_t>(),
                     e.at(3).get<bool>(), 0);
    }
    tn_sim_input_wait_idle();
    return {};
}

const control_registration registrations[] = {
    {"input_report", input_report_cmd},
};

}  // namespace
