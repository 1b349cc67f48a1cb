// The air's control commands over any bytes as a request line: every
// request gets a reply (an error for a bad one) and the air stays sound.
// Only "ble_" lines are taken; the air starts over for each input, so peers
// do not pile up across inputs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/host/control.h"
#include "sim/rtos/bluetooth/sim_bt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    control_json request = control_json::parse(line, nullptr, false);
    if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string() ||
        request["cmd"].get<std::string>().rfind("ble_", 0) != 0) {
        return 0;
    }
    tn_bt_host_reset();
    control_dispatch(line);
    return 0;
}
