// The ble_gatt control command over any bytes as a request line: every
// request gets a reply (an error for a bad one). Only the operations that
// answer at once are taken (a database to serve, with its UUIDs,
// permissions and values, and unknown operations); the others wait on a
// peer's link, which no fuzz input has.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/host/control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const waiting[] = {"mtu",   "services",  "characteristics", "descriptors",   "read", "write",
                                          "write_command", "subscribe", "notifications", "raw", "writes"};
    std::string line(reinterpret_cast<const char*>(data), size);
    control_json request = control_json::parse(line, nullptr, false);
    if (!request.is_object() || request.value("cmd", control_json()) != "ble_gatt") {
        return 0;
    }
    control_json op = request.value("op", control_json());
    for (const char* w : waiting) {
        if (op == w) {
            return 0;
        }
    }
    control_dispatch(line);
    return 0;
}
