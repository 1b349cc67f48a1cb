/*
 * Attaching parts by description, the registry of attached parts' commands,
 * and the wiring: the standing file and the session's own attachments, which
 * a line-per-part file in the state directory carries across resets (the
 * board restarts by re-executing, so nothing in memory survives).
 */
#include "sim/board/parts/parts.h"

#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace {

// Finds the attach function for a part description and keeps each attached part's command handler
// under an id. One mutex guards the handlers, the id counter and the session file's path. Attach
// functions register themselves through tn_parts_add, and tn_parts_command finds the handler
// later. tn_parts_attach_standing also appends the description to the session file, from which
// tn_wiring_replay_session attaches it again; tn_wiring_set_session_file has to come first, since
// an empty path records nothing.
struct registry {
    std::mutex m;
    std::map<int, std::pair<std::string, tn_part_command>> parts;
    int next_id = 1;
    std::string session_file;
};

registry& reg() {
    // The registry is never deleted, so handlers and the mutex stay valid while other static
    // objects are destroyed at exit.
    static registry* r = new registry;
    return *r;
}

const tn_part_kind* kind_named(const std::string& name) {
    for (size_t i = 0; i < tn_part_kind_count; i++) {
        if (name == tn_part_kinds[i].name) {
            return &tn_part_kinds[i];
        }
    }
    return nullptr;
}

std::string kind_names() {
    std::string out;
    for (size_t i = 0; i < tn_part_kind_count; i++) {
        out += (i == 0 ? "" : ", ") + std::string(tn_part_kinds[i].name);
    }
    return out;
}

}  // namespace

control_json tn_parts_attach(const control_json& spec) {
    if (!spec.is_object() || !spec.contains("part") || !spec["part"].is_string()) {
        throw control_error("a part is an object with \"part\": one of " + kind_names());
    }
    const tn_part_kind* kind = kind_named(spec["part"].get<std::string>());
    if (kind == nullptr) {
        throw control_error("no part kind \"" + spec["part"].get<std::string>() + "\"; kinds: " + kind_names());
    }
    return kind->attach(spec);
}

control_json tn_parts_attach_standing(const control_json& spec) {
    // Attaching comes before the lock because attach functions call tn_parts_add, which takes the
    // same non-recursive mutex. A refused description throws here and so is never written to the
    // file.
    control_json reply = tn_parts_attach(spec);
    std::lock_guard<std::mutex> g(reg().m);
    if (!reg().session_file.empty()) {
        // dump() without an indent stays on one line, which the line-by-line replay relies on.
        std::ofstream(reg().session_file, std::ios::app) << spec.dump() << "\n";
    }
    return reply;
}

int tn_parts_add(const std::string& kind, tn_part_command command) {
    std::lock_guard<std::mutex> g(reg().m);
    int id = reg().next_id++;
    reg().parts[id] = {kind, std::move(command)};
    return id;
}

control_json tn_parts_command(int id, const control_json& request) {
    tn_part_command command;
    {
        std::lock_guard<std::mutex> g(reg().m);
        auto it = reg().parts.find(id);
        if (it == reg().parts.end()) {
            throw control_error("no part with id " + std::to_string(id));
        }
        // The handler is copied so that it runs without the registry lock: a bouncing key command
        // may sleep for a long time, and other parts must stay reachable meanwhile.
        command = it->second.second;
    }
    return command(request);
}

bool tn_wiring_load(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = path + ": " + strerror(errno);
        return false;
    }
    // With exceptions turned off, bad JSON comes back as a discarded value, tested next.
    control_json parts = control_json::parse(in, nullptr, false);
    if (parts.is_discarded() || !parts.is_array()) {
        *error = path + ": a wiring file is a JSON array of parts";
        return false;
    }
    for (size_t i = 0; i < parts.size(); i++) {
        try {
            tn_parts_attach(parts[i]);
        } catch (const std::exception& e) {
            *error = path + ": part " + std::to_string(i + 1) + ": " + e.what();
            return false;
        }
    }
    return true;
}

void tn_wiring_set_session_file(const std::string& path, bool fresh) {
    std::lock_guard<std::mutex> g(reg().m);
    reg().session_file = path;
    if (fresh) {
        std::remove(path.c_str());
    }
}

bool tn_wiring_replay_session(std::string* error) {
    std::string path;
    {
        std::lock_guard<std::mutex> g(reg().m);
        // The path is copied out and the lock dropped, since each attach below takes it again in
        // tn_parts_add.
        path = reg().session_file;
    }
    std::ifstream in(path);
    std::string line;
    // A file that does not exist yields no lines, so a session without attachments replays
    // successfully.
    for (int n = 1; std::getline(in, line); n++) {
        try {
            // Using tn_parts_attach_standing here would append every line to the file being read.
            tn_parts_attach(control_json::parse(line));
        } catch (const std::exception& e) {
            *error = path + ": line " + std::to_string(n) + ": " + e.what();
            return false;
        }
    }
    return true;
}

int tn_part_pad(const control_json& spec, const char* field) {
    if (!spec.contains(field)) {
        throw control_error(std::string("\"") + field + "\" is missing");
    }
    const control_json& v = spec[field];
    // An integer out of range and a value of any other type both become -1, so one check below
    // refuses them.
    int pad = v.is_number_integer() ? (v.get<int>() >= 0 && v.get<int>() < tn_pad_count ? v.get<int>() : -1)
              : v.is_string()       ? tn_pad_from_name(v.get<std::string>())
                                    : -1;
    if (pad < 0) {
        throw control_error(std::string("\"") + field + "\" must be a pad, \"P0_00\" to \"P1_15\" or 0 to 47");
    }
    return pad;
}

tn_drive tn_part_drive(const control_json& spec, const char* field, tn_drive fallback) {
    if (!spec.contains(field)) {
        return fallback;
    }
    tn_drive d;
    if (!spec[field].is_string() || !tn_drive_from_name(spec[field].get<std::string>(), &d)) {
        throw control_error(std::string("\"") + field +
                            "\" must be none, low, high, open_drain_low, pull_down or pull_up");
    }
    return d;
}
