// The catalogue of I2C parts by kind name (i2c_parts.h).
#include "sim/board/parts/i2c_parts.h"

#include <stdexcept>

namespace {

// Looks up a part's builder by its kind name and resolves the address setting for builders. One
// table feeds both the list of names and the lookup, so a new row shows up in both. Errors thrown
// by a builder pass through to the caller.
struct kind_row {
    const char* name;
    std::unique_ptr<tn_i2c_part> (*make)(const tn_i2c_settings&);
};

constexpr kind_row kinds[] = {
    {"i2c_eeprom", tn_i2c_make_eeprom},   {"i2c_nack_after", tn_i2c_make_nack_after},
    {"i2c_sensor", tn_i2c_make_sensor},   {"i2c_stretcher", tn_i2c_make_stretcher},
    {"i2c_stuck", tn_i2c_make_stuck},
};

}  // namespace

const std::vector<std::string>& tn_i2c_part_kinds() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const kind_row& row : kinds) {
            v.emplace_back(row.name);
        }
        return v;
    }();
    return names;
}

std::unique_ptr<tn_i2c_part> tn_i2c_make_part(const std::string& kind, const tn_i2c_settings& settings) {
    for (const kind_row& row : kinds) {
        if (kind == row.name) {
            return row.make(settings);
        }
    }
    throw std::invalid_argument("no I2C part of kind \"" + kind + "\"");
}

uint8_t tn_i2c_settings_address(const tn_i2c_settings& settings, uint8_t usual) {
    // Any negative value counts as not given, and usual is returned unchecked. Otherwise 0x07 and
    // 0x78 throw, and what remains fits in a byte.
    if (settings.address < 0) {
        return usual;
    }
    if (settings.address < 0x08 || settings.address > 0x77) {
        throw std::invalid_argument("address must be 0x08..0x77");
    }
    return static_cast<uint8_t>(settings.address);
}
