/*
 * A push button: pressed, it ties its pad to ground (or to the supply, with
 * "to": "high") through its contact, a strong driver; let go, it is no driver
 * at all, so the pad reads what the chip's pull makes of it.
 */
#include "sim/board/parts/button.h"

#include "sim/board/parts/key_contacts.h"

#include <atomic>
#include <memory>

namespace {

struct button {
    int pad;
    int driver;
    tn_drive closed;
    std::atomic<bool> pressed{false};

    void set(bool down) {
        pressed = down;
        tn_pads_set(pad, driver, down ? closed : tn_drive::none);
    }
};

}  // namespace

control_json tn_part_button_attach(const control_json& spec) {
    auto b = std::make_shared<button>();
    b->pad = tn_part_pad(spec, "pad");
    std::string to = spec.value("to", std::string("low"));
    if (to != "low" && to != "high") {
        throw control_error("\"to\" must be \"low\" or \"high\"");
    }
    b->closed = to == "low" ? tn_drive::low : tn_drive::high;
    b->driver = tn_pads_driver(("button " + tn_pad_name(b->pad)).c_str());
    b->set(spec.value("pressed", false));
    int id = tn_parts_add("button", [b](const control_json& request) {
        if (request.contains("pressed")) {
            tn_part_contact_command(request, [&b](bool down) { b->set(down); });
        }
        return control_json{{"pressed", b->pressed.load()}, {"level", tn_pads_level(b->pad)}};
    });
    return {{"id", id}};
}
