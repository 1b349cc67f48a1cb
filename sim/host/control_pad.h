// The "pad" argument of the pin-level control commands: a pad number
// (0..47) or a pin name ("P0_02").
#pragma once

#include <string>

#include "sim/board/pads/pads.h"
#include "sim/host/control.h"

inline int control_pad(const control_json& req) {
    const control_json& v = req.at("pad");
    int pad = v.is_string() ? tn_pad_from_name(v.get<std::string>()) : (v.is_number_integer() ? v.get<int>() : -1);
    if (pad < 0 || pad >= tn_pad_count) {
        throw control_error("\"pad\" is no pad (0..47 or a name such as P0_02): " + v.dump());
    }
    return pad;
}

// The "times" of an error injection: how many calls fail (-1: every one).
inline int control_fail_times(const control_json& req) {
    return req.value("times", 1);
}
