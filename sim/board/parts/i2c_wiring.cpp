// The I2C parts' wiring rows (i2c_wiring.h).
#include "sim/board/parts/i2c_wiring.h"

#include <memory>
#include <stdexcept>

#include "sim/board/parts/i2c_bus.h"
#include "sim/board/parts/i2c_parts.h"

namespace {

// Turns a JSON description into an attached I2C part and a command handler for it. settings_of
// gathers the optional fields, leaving an absent one at its tn_i2c_settings default, and
// tn_part_i2c_attach reads the pads, makes and attaches the part, and registers the handler. The
// handler keeps just the attachment number, with which it later detaches the part or has record_of
// build the reply.
template <typename T>
void setting(const control_json& spec, const char* name, T* out) {
    if (!spec.contains(name)) {
        return;
    }
    try {
        *out = spec.at(name).get<T>();
    } catch (const control_json::exception&) {
        throw control_error(std::string("bad \"") + name + "\"");
    }
}

// Register numbers are JSON keys: "15" or "0x0f".
std::map<int, int> registers_of(const control_json& spec) {
    std::map<int, int> registers;
    if (!spec.contains("registers")) {
        return registers;
    }
    if (!spec.at("registers").is_object()) {
        throw control_error("\"registers\" must be an object of register: value");
    }
    for (const auto& [reg, value] : spec.at("registers").items()) {
        size_t used = 0;
        int number = -1;
        try {
            // Base 0 lets the prefix choose the base: "0x0f" is 15, and "010" is octal, so 8.
            number = std::stoi(reg, &used, 0);
        } catch (const std::exception&) {
            used = 0;
        }
        // used counts the characters stoi took, so "12ab" gives 2 against a length of 4 and is
        // refused instead of being read as 12.
        if (used != reg.size() || !value.is_number_integer()) {
            throw control_error("bad register \"" + reg + "\"");
        }
        // Two spellings of one register, such as "15" and "0x0f", share an entry, and the one
        // iterated later wins.
        registers[number] = value.get<int>();
    }
    return registers;
}

tn_i2c_settings settings_of(const control_json& spec) {
    tn_i2c_settings s;
    setting(spec, "address", &s.address);
    setting(spec, "read_only", &s.read_only);
    setting(spec, "size", &s.size);
    setting(spec, "page", &s.page);
    setting(spec, "count", &s.count);
    setting(spec, "stretch_us", &s.stretch_us);
    setting(spec, "line", &s.line);
    s.registers = registers_of(spec);
    return s;
}

const char* end_name(tn_i2c_end end) {
    switch (end) {
        case tn_i2c_end::stop:
            return "stop";
        case tn_i2c_end::restart:
            return "restart";
        default:
            return "open";
    }
}

control_json record_of(int attachment) {
    std::vector<tn_i2c_segment> log;
    std::vector<std::string> violations;
    if (!tn_i2c_part_record(attachment, &log, &violations)) {
        throw control_error("the part was detached");
    }
    control_json segments = control_json::array();
    for (const tn_i2c_segment& s : log) {
        control_json item = {{"address", s.address}, {"read", s.read}, {"data", s.data}, {"end", end_name(s.end)}};
        // A negative refused_at means nothing to report, so the field is left out; index 0 still
        // appears.
        if (s.refused_at >= 0) {
            item["refused_at"] = s.refused_at;
        }
        segments.push_back(item);
    }
    return {{"log", segments}, {"violations", violations}};
}

}  // namespace

control_json tn_part_i2c_attach(const control_json& spec) {
    std::string kind = spec.at("part").get<std::string>();
    int scl = tn_part_pad(spec, "scl");
    int sda = tn_part_pad(spec, "sda");
    int attachment = 0;
    try {
        // The part constructors and factories report bad settings as std::invalid_argument, which
        // is turned into the control_error that callers of an attach function expect.
        attachment = tn_i2c_attach(tn_i2c_make_part(kind, settings_of(spec)), scl, sda);
    } catch (const std::invalid_argument& e) {
        throw control_error(e.what());
    }
    int id = tn_parts_add(kind, [attachment](const control_json& request) {
        if (request.value("detach", false)) {
            tn_i2c_detach(attachment);
            return control_json::object();
        }
        return record_of(attachment);
    });
    return {{"id", id}};
}
