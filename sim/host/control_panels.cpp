/*
 * The control command of the simulated display panels (sim/board/panels/):
 *
 *   panel {kind: "tft" | "oled" | "epaper" | "sharp", ...its description}
 *     attaches a panel (kept across resets, as "attach" keeps parts) -> {id}
 *   panel {id, op?: "png" (with path) | "log" | "violations" | "ram" | "clear"}
 *     reads it back, as "part" does
 *   panel {op: "list"} -> {panels: [{id, kind}]}
 *   panel {op: "screen_dump", dir}  writes every panel's frames into dir
 *     ("" stops)
 *   panel {op: "standard", kind: "tft"}  fits the standard panel
 *     (tindral-sim --panel tft): attached now, and the firmware finds the
 *     display fitted from its next start (a reset), where it builds it.
 */
#include <string>

#include "sim/board/panels/panel.h"
#include "sim/board/panels/panels.h"
#include "sim/host/control.h"

namespace {

control_json standard(const control_json& request) {
    if (request.value("kind", std::string()) != "tft") {
        throw control_error("the standard panel is \"tft\"");
    }
    return tn_panels_fit_standard(true);
}

control_json panel(const control_json& request) {
    std::string op = request.value("op", std::string());
    if (op == "screen_dump") {
        tn_panels_set_screen_dump(request.at("dir").get<std::string>());
        return control_json::object();
    }
    if (op == "list") {
        return {{"panels", tn_panels_list()}};
    }
    if (op == "standard") {
        return standard(request);
    }
    if (request.contains("id")) {
        return tn_parts_command(request.at("id").get<int>(), request);
    }
    control_json spec = request;
    spec.erase("cmd");
    spec.erase("kind");
    spec["part"] = "panel_" + request.at("kind").get<std::string>();
    return tn_parts_attach_standing(spec);
}

const control_registration registrations[] = {
    {"panel", panel},
};

}  // namespace
