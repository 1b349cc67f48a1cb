/*
 * Control commands of the I2C parts outside the chip: attach a part of a
 * kind to a pair of pads with its settings, for this run of the board (the
 * generic "attach" keeps one across resets), read what it saw (its log of
 * addressed segments and its protocol violations) and detach it; and the
 * TWIM's error-injection knob. Pads are pin names ("P0_11") or 0..47.
 *
 *   {"cmd": "i2c_attach", "kind": "i2c_sensor", "scl": "P0_11", "sda": "P0_12",
 *    "address": 72, "registers": {"0x0f": 51}, "read_only": [15]}   -> {"id": 1}
 *   {"cmd": "i2c_log", "id": 1}    -> {"log": [...], "violations": [...]}
 *   {"cmd": "i2c_detach", "id": 1} (or "all": true)
 *   {"cmd": "i2c_inject", "twim": 1, "code": -16, "times": 1}
 */
#include "sim/board/chip/twim.h"
#include "sim/board/parts/i2c_bus.h"
#include "sim/board/parts/parts.h"
#include "sim/host/control.h"

namespace {

control_json i2c_attach(const control_json& req) {
    control_json spec = req;
    spec.erase("cmd");
    spec["part"] = req.at("kind");
    spec.erase("kind");
    if (!spec["part"].is_string() || spec["part"].get<std::string>().rfind("i2c_", 0) != 0) {
        throw control_error("\"kind\" must name an I2C part (i2c_eeprom, i2c_nack_after, i2c_sensor, "
                            "i2c_stretcher, i2c_stuck)");
    }
    return tn_parts_attach(spec);
}

control_json i2c_log(const control_json& req) {
    return tn_parts_command(req.at("id").get<int>(), control_json::object());
}

control_json i2c_detach(const control_json& req) {
    if (req.value("all", false)) {
        tn_i2c_detach_all();
        return {};
    }
    return tn_parts_command(req.at("id").get<int>(), {{"detach", true}});
}

control_json i2c_inject(const control_json& req) {
    int twim = req.at("twim").get<int>();
    if (twim < 0 || twim >= tn_twim_count) {
        throw control_error("\"twim\" must be 0 or 1");
    }
    tn_twim_inject(twim, req.at("code").get<int>(), req.value("times", 1));
    return {};
}

const control_registration registrations[] = {
    {"i2c_attach", i2c_attach},
    {"i2c_detach", i2c_detach},
    {"i2c_inject", i2c_inject},
    {"i2c_log", i2c_log},
};

}  // namespace
