/*
 * The control socket's command table. Tests and tools talk to the simulated
 * board over a Unix socket, one JSON object per line: {"cmd": NAME, ...}
 * and one JSON reply per line. Each part of the simulated world (the USB
 * host, buttons, pins, the radio) registers its commands from its own file
 * with a static control_registration, so the socket server knows none of
 * them by name. A handler runs on the socket's thread; it returns the reply
 * object ({"ok": true, ...}) or throws control_error for {"ok": false,
 * "error": TEXT}.
 */
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>

using control_json = nlohmann::json;
using control_handler = control_json (*)(const control_json& request);

struct control_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct control_registration {
    control_registration(const char* name, control_handler handler);
};

// Runs one request line and returns the reply line (without the newline).
std::string control_dispatch(const std::string& line);
