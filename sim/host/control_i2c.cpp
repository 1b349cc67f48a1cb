/*
 * Control commands of the I2C parts outside the chip: attach a part of a
 * kind to a pair of pads (with its settings), read what it saw (its log of
 * addressed segments and its protocol violations), list and detach; and the
 * TWIM's error-injection knob. Pads are given as GPIO pad numbers (0..47)
 * or as chip pin names ("P0_11").
 *
 *   {"cmd": "i2c_attach", "kind": "i2c_sensor", "scl": "P0_11", "sda": "P0_12",
 *    "address": 72, "registers": {"15": 51}, "read_only": [15]}   -> {"id": 1}
 *   {"cmd": "i2c_log", "id": 1}    -> {"log": [...], "violations": [...]}
 *   {"cmd": "i2c_detach", "id": 1} (or "all": true)
 *   {"cmd": "i2c_list"}            -> {"parts": [...]}
 *   {"cmd": "i2c_inject", "twim": 1, "code": -16, "times": 1}
 */
#include <cstdio>
#include <stdexcept>
#include <string>

#include "sim/board/chip/twim.h"
#include "sim/board/parts/i2c_bus.h"
#include "sim/board/parts/i2c_parts.h"
#include "sim/host/control.h"

namespace {

int pad_of(const control_json& value, const char* name) {
    if (value.is_number_integer()) {
        return value.get<int>();
    }
    std::string text = value.is_string() ? value.get<std::string>() : "";
    unsigned port = 0;
    unsigned pin = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "P%u_%u%c", &port, &pin, &tail) != 2 || port > 1 || pin > 31 ||
        (port == 1 && pin > 15)) {
        throw control_error(std::string("bad ") + name + ": a pad number or a pin name such as P0_11");
    }
    return static_cast<int>(port * 32 + pin);
}

template <typename T>
void setting(const control_json& req, const char* name, T* out) {
    if (req.contains(name)) {
        *out = req.at(name).get<T>();
    }
}

tn_i2c_settings settings_of(const control_json& req) {
    tn_i2c_settings s;
    setting(req, "address", &s.address);
    setting(req, "read_only", &s.read_only);
    setting(req, "size", &s.size);
    setting(req, "page", &s.page);
    setting(req, "count", &s.count);
    setting(req, "stretch_us", &s.stretch_us);
    setting(req, "line", &s.line);
    if (req.contains("registers")) {
        for (const auto& [reg, value] : req.at("registers").items()) {
            s.registers[std::stoi(reg, nullptr, 0)] = value.get<int>();
        }
    }
    return s;
}

control_json i2c_attach(const control_json& req) {
    if (!req.contains("kind") || !req.contains("scl") || !req.contains("sda")) {
        throw control_error("i2c_attach needs kind, scl and sda");
    }
    try {
        auto part = tn_i2c_make_part(req.at("kind").get<std::string>(), settings_of(req));
        int id = tn_i2c_attach(std::move(part), pad_of(req.at("scl"), "scl"), pad_of(req.at("sda"), "sda"));
        return {{"id", id}};
    } catch (const std::invalid_argument& e) {
        throw control_error(e.what());
    }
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

control_json i2c_log(const control_json& req) {
    std::vector<tn_i2c_segment> log;
    std::vector<std::string> violations;
    if (!tn_i2c_part_record(req.at("id").get<int>(), &log, &violations)) {
        throw control_error("no I2C part with that id");
    }
    control_json segments = control_json::array();
    for (const tn_i2c_segment& s : log) {
        control_json item = {{"address", s.address}, {"read", s.read}, {"data", s.data}, {"end", end_name(s.end)}};
        if (s.refused_at >= 0) {
            item["refused_at"] = s.refused_at;
        }
        segments.push_back(item);
    }
    return {{"log", segments}, {"violations", violations}};
}

control_json i2c_detach(const control_json& req) {
    if (req.value("all", false)) {
        tn_i2c_detach_all();
        return {};
    }
    if (!tn_i2c_detach(req.at("id").get<int>())) {
        throw control_error("no I2C part with that id");
    }
    return {};
}

control_json i2c_list(const control_json&) {
    control_json parts = control_json::array();
    for (const tn_i2c_attachment& a : tn_i2c_attachments()) {
        parts.push_back({{"id", a.id}, {"kind", a.kind}, {"address", a.address}, {"scl", a.scl}, {"sda", a.sda}});
    }
    return {{"parts", parts}, {"kinds", tn_i2c_part_kinds()}};
}

control_json i2c_inject(const control_json& req) {
    int twim = req.at("twim").get<int>();
    if (twim < 0 || twim >= tn_twim_count) {
        throw control_error("twim must be 0 or 1");
    }
    tn_twim_inject(twim, req.at("code").get<int>(), req.value("times", 1));
    return {};
}

const control_registration registrations[] = {
    {"i2c_attach", i2c_attach}, {"i2c_detach", i2c_detach}, {"i2c_inject", i2c_inject},
    {"i2c_list", i2c_list},     {"i2c_log", i2c_log},
};

}  // namespace
