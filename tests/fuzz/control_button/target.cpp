// The boot button's control command over any bytes as a request line: every
// request gets a reply (an error for a bad one), and the firmware's reads of
// the button after a planned press stay sound. Lines of other commands are
// left out, so a reset or a power change never ends the process.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/host/control.h"
#include "tn_hw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    control_json request = control_json::parse(line, nullptr, false);
    if (!request.is_object() || !request.contains("cmd") || request["cmd"] != "button") {
        return 0;
    }
    control_dispatch(line);
    tn_hw_boot_button_pressed();
    return 0;
}
