// The SD card socket's control command over any bytes as a request line:
// every request gets a reply (an error for a bad one) and the socket stays
// sound. Only "sd" lines are taken, and none that inserts a card, since
// that names a file of the host to open.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/host/control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    control_json request = control_json::parse(line, nullptr, false);
    if (!request.is_object() || request.value("cmd", control_json()) != "sd" || request.contains("insert")) {
        return 0;
    }
    control_dispatch(line);
    return 0;
}
