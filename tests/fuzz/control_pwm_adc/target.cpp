// The PWM and ADC control commands over any bytes as a request line: every
// request gets a reply (an error for a bad one) and the models stay sound.
// Lines whose command is not of these two groups are left out, so a quit or
// a reset never ends the process.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/host/control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    control_json request = control_json::parse(line, nullptr, false);
    if (request.is_object() && request.contains("cmd") && request["cmd"].is_string()) {
        std::string cmd = request["cmd"].get<std::string>();
        if (cmd.rfind("pwm_", 0) != 0 && cmd.rfind("adc_", 0) != 0) {
            return 0;
        }
    }
    control_dispatch(line);
    return 0;
}
