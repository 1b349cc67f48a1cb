// A stand-in for the control socket's command table (the socket server's
// own file is not part of this test): registrations land in a map and
// control_dispatch runs one request line through it.
#include <map>
#include <string>

#include "sim/host/control.h"

namespace {

std::map<std::string, control_handler>& table() {
    static std::map<std::string, control_handler> t;
    return t;
}

}  // namespace

control_registration::control_registration(const char* name, control_handler handler) {
    table()[name] = handler;
}

std::string control_dispatch(const std::string& line) {
    control_json reply;
    try {
        control_json req = control_json::parse(line);
        auto it = table().find(req.at("cmd").get<std::string>());
        if (it == table().end()) {
            throw control_error("unknown command");
        }
        reply = it->second(req);
    } catch (const control_error& e) {
        reply = {{"ok", false}, {"error", e.what()}};
    } catch (const nlohmann::json::exception& e) {
        reply = {{"ok", false}, {"error", e.what()}};
    }
    return reply.dump();
}
