// What every group of control commands reads from a request: typed fields
// (a missing or mistyped one is the client's error), and byte data given as
// base64 "data" or as "text".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/host/control.h"

template <typename T>
T control_field(const control_json& req, const char* name) {
    if (!req.contains(name)) {
        throw control_error(std::string("missing ") + name);
    }
    try {
        return req.at(name).get<T>();
    } catch (const nlohmann::json::exception&) {
        throw control_error(std::string("bad ") + name);
    }
}

template <typename T>
T control_field_or(const control_json& req, const char* name, T fallback) {
    return req.contains(name) ? control_field<T>(req, name) : fallback;
}

std::string control_base64(const std::vector<uint8_t>& in);
// Throws control_error when `in` is not base64.
std::vector<uint8_t> control_from_base64(const std::string& in);
// The request's "text" as bytes, else its base64 "data".
std::vector<uint8_t> control_data(const control_json& req);
