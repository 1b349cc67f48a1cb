/*
 * The control command of the board's SD card socket (sim/board/parts/sd_card.h):
 *
 *   sd {insert?: IMAGE, kind?: "sdhc" | "sdsc" | "sdsc_v1",
 *       stuck_idle?, crc_error?, write_protect?, pull_after?: N,
 *       remove?: true, clear?: true, sck?, mosi?, miso?, cs?}
 *
 * insert puts a card made from the image file in (taking out the one that
 * was in), remove takes it out; the knobs change the card that is in. The
 * pads name where the socket sits the first time it is used (the board's
 * SCK, MOSI, MISO and D10 by default). The reply is the socket's status:
 * the card, the commands it saw, its counters and its violations; clear
 * empties the log after the reply.
 */
#include <string>

#include "sim/board/parts/sd_card.h"
#include "sim/host/control.h"

namespace {

constexpr const char* knob_names[] = {"stuck_idle", "crc_error", "write_protect", "pull_after"};

control_json knobs_of(const control_json& request) {
    control_json knobs = control_json::object();
    for (const char* name : knob_names) {
        if (request.contains(name)) {
            knobs[name] = request[name];
        }
    }
    return knobs;
}

tn_sd_settings settings_of(const control_json& request) {
    tn_sd_settings s;
    s.image = request.at("insert").get<std::string>();
    s.kind = request.value("kind", s.kind);
    return s;
}

control_json sd(const control_json& request) {
    tn_sd_socket_attach(request);
    if (request.value("remove", false)) {
        tn_sd_remove();
    }
    if (request.contains("insert")) {
        std::string error;
        if (!tn_sd_insert(settings_of(request), &error)) {
            throw control_error(error);
        }
    }
    control_json knobs = knobs_of(request);
    if (!knobs.empty()) {
        tn_sd_set_knobs(knobs);
    }
    control_json reply = tn_sd_status(request.value("clear", false));
    return reply;
}

const control_registration registrations[] = {
    {"sd", sd},
};

}  // namespace
