/*
 * Control commands of the outside parts: "attach" takes a part's description
 * (as a wiring file row, without "cmd") and keeps it attached across resets;
 * "part" sends a request to an attached part by the id attach answered.
 */
#include "sim/board/parts/parts.h"
#include "sim/host/control.h"

namespace {

control_json attach(const control_json& request) {
    control_json spec = request;
    spec.erase("cmd");
    return tn_parts_attach_standing(spec);
}

control_json part(const control_json& request) {
    return tn_parts_command(request.at("id").get<int>(), request);
}

const control_registration registrations[] = {
    {"attach", attach},
    {"part", part},
};

}  // namespace
