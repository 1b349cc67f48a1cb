/*
 * Control commands of the LED group. Strips are parts ("attach" with
 * "part": "glintra_strip", read with "part"); these are the rest:
 * "leds_violations" gives what broke the rules on the status LED's wire and
 * in the PWM register blocks (sequence counts and counter tops that do not
 * fit), and "leds_core_stall" makes the cycle-counter read inside a coming
 * GPIO pulse (after "after_pulses" others) see a stall of "us"
 * microseconds, as a more urgent interrupt would cause.
 */
#include "sim/board/chip/core_regs.h"
#include "sim/board/chip/pwm.h"
#include "sim/board/status_led.h"
#include "sim/host/control.h"

namespace {

control_json cmd_violations(const control_json& req) {
    control_json reply = {{"status_led", tn_board_led_violations()}, {"pwm", tn_pwm_violations()}};
    if (req.value("clear", false)) {
        tn_pwm_violations_clear();
    }
    return reply;
}

control_json cmd_core_stall(const control_json& req) {
    int us = req.at("us").get<int>();
    if (us <= 0 || us > 1000000) {
        throw control_error("\"us\" must be 1 to 1000000");
    }
    int after = req.value("after_pulses", 0);
    if (after < 0) {
        throw control_error("\"after_pulses\" must not be negative");
    }
    tn_core_stall(static_cast<int64_t>(us) * 1000, after);
    return control_json::object();
}

const control_registration registrations[] = {
    {"leds_violations", cmd_violations},
    {"leds_core_stall", cmd_core_stall},
};

}  // namespace
