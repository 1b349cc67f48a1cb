/*
 * Control commands of the pads: drive a pad from outside (any drive, by a
 * named driver), read a pad's level and who drives it, join pads with
 * jumpers, read the contention faults, and trace the pads' transitions
 * (start, stop, read them, write them as VCD). Drives and jumpers made here
 * stay across board resets, as wires on a bench do.
 */
#include "sim/board/pads/pads.h"
#include "sim/board/parts/parts.h"
#include "sim/host/control.h"

namespace {

// Turns pad requests in JSON into calls on the pad and part layers, and their results back into
// JSON. A drive or jumper is rewritten as a part description and attached as a standing part;
// readings, faults and traces query the pad layer directly. Tracing spans several requests that
// share the pad layer's recording: one starts it, others fetch it, export it or stop it.
// Nanosecond times pass through ms_of on their way into replies.
double ms_of(uint64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

// An undriven pad still reports "drivers" as an empty list, because the array is created
// explicitly instead of starting as null.
control_json pad_reading(int pad) {
    control_json drivers = control_json::array();
    for (const tn_pad_driver_info& d : tn_pads_drivers(pad)) {
        drivers.push_back({{"pad", tn_pad_name(d.pad)}, {"by", d.name}, {"drive", tn_drive_name(d.drive)}});
    }
    return {{"pad", tn_pad_name(pad)},
            {"level", tn_pads_level(pad)},
            {"chip", tn_drive_name(tn_pads_chip_drive(pad))},
            {"drivers", drivers},
            {"changes", tn_pads_changes(pad)},
            {"last_change_ms", ms_of(tn_pads_last_change_ns(pad))}};
}

// Works on a copy, as the request is const. {"cmd": "pads_drive", "pad": 3} becomes {"pad": 3,
// "part": "drive"}; a "part" sent by the client is overwritten, so the command alone decides the
// kind.
control_json with_kind(const control_json& request, const char* kind) {
    control_json spec = request;
    spec.erase("cmd");
    spec["part"] = kind;
    return spec;
}

control_json pads_drive(const control_json& request) {
    return tn_parts_attach_standing(with_kind(request, "drive"));
}

control_json pads_jumper(const control_json& request) {
    return tn_parts_attach_standing(with_kind(request, "jumper"));
}

control_json pads_read(const control_json& request) {
    if (request.contains("pad")) {
        return pad_reading(tn_part_pad(request, "pad"));
    }
    // Without "pad" the reply holds just levels, keyed by pad name, for every pad from 0 to
    // tn_pad_count - 1.
    control_json levels = control_json::object();
    for (int pad = 0; pad < tn_pad_count; pad++) {
        levels[tn_pad_name(pad)] = tn_pads_level(pad);
    }
    return {{"levels", levels}};
}

control_json pads_faults(const control_json& request) {
    control_json faults = control_json::array();
    for (const tn_pad_fault& f : tn_pads_faults()) {
        faults.push_back({{"ms", ms_of(f.ns)}, {"pad", tn_pad_name(f.pad)}, {"drivers", f.drivers}});
    }
    // Clearing comes after the list is built, so the reply still carries the faults being dropped.
    if (request.value("clear", false)) {
        tn_pads_faults_clear();
    }
    return {{"faults", faults}};
}

std::vector<int> traced_pads(const control_json& request) {
    std::vector<int> pads;
    // The contains test must stay first: operator[] on a const object needs the key to exist. A
    // missing "pads" gives an empty vector.
    for (size_t i = 0; request.contains("pads") && i < request["pads"].size(); i++) {
        // Wrapped as a one-key object because tn_part_pad looks a pad up by key.
        control_json one = {{"pad", request["pads"][i]}};
        pads.push_back(tn_part_pad(one, "pad"));
    }
    return pads;
}

control_json trace_events() {
    control_json events = control_json::array();
    for (const tn_pad_transition& t : tn_pads_trace()) {
        // One row is [ms, pad name, level]; 2500000 ns is written as 2.5.
        events.push_back({ms_of(t.ns), tn_pad_name(t.pad), t.level});
    }
    return {{"events", events}, {"tracing", tn_pads_tracing()}};
}

control_json pads_trace(const control_json& request) {
    std::string op = request.at("op").get<std::string>();
    if (op == "start") {
        tn_pads_trace_start(traced_pads(request));
        return {};
    }
    if (op == "stop") {
        tn_pads_trace_stop();
        return {};
    }
    if (op == "events") {
        return trace_events();
    }
    if (op == "write") {
        std::string path = request.at("path").get<std::string>();
        // An absent "timescale_ns" is passed on as 0.
        if (!tn_pads_write_vcd(path.c_str(), request.value("timescale_ns", uint64_t{0}))) {
            throw control_error("cannot write " + path);
        }
        return {{"path", path}};
    }
    throw control_error("\"op\" must be start, stop, events or write");
}

const control_registration registrations[] = {
    {"pads_drive", pads_drive}, {"pads_jumper", pads_jumper}, {"pads_read", pads_read},
    {"pads_faults", pads_faults}, {"pads_trace", pads_trace},
};

}  // namespace
