// The key, encoder and touch-pad parts over any bytes: the first line is a
// part's description (attached as the control socket's "attach" does), each
// further line a request to that part. Every line gets a reply (an error
// for a bad one) and the pads stay sound. Requests that would bounce or turn
// for longer than a moment are left out: their time is real host time.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "sim/board/pads/pads.h"
#include "sim/host/control.h"

namespace {

bool known_kind(const control_json& spec) {
    static const char* const kinds[] = {"button", "key_matrix", "demux_matrix", "shift_register_keys",
                                        "rotary_encoder", "touch_pad"};
    if (!spec.is_object() || !spec.contains("part") || !spec["part"].is_string()) {
        return false;
    }
    for (const char* k : kinds) {
        if (spec["part"] == k) {
            return true;
        }
    }
    return false;
}

bool quick(const control_json& request) {
    auto number = [&request](const char* field) {
        return request.contains(field) && request[field].is_number() ? request[field].get<double>() : 0.0;
    };
    return number("bounce") * number("bounce_us") <= 2000 && number("steps") <= 64 && number("steps") >= -64 &&
           number("bounce") * (number("steps") < 0 ? -number("steps") : number("steps")) <= 256;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    std::getline(in, line);
    control_json spec = control_json::parse(line, nullptr, false);
    if (!known_kind(spec)) {
        return 0;
    }
    spec["cmd"] = "attach";
    control_json reply = control_json::parse(control_dispatch(spec.dump()), nullptr, false);
    if (reply.is_object() && reply.contains("id")) {
        while (std::getline(in, line)) {
            control_json request = control_json::parse(line, nullptr, false);
            if (!request.is_object() || !quick(request)) {
                continue;
            }
            request["cmd"] = "part";
            request["id"] = reply["id"];
            control_dispatch(request.dump());
        }
    }
    tn_pads_reset();
    return 0;
}
