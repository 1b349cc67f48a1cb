// The register-file sensor (i2c_sensor.h); its usual address is 0x48.
#include "sim/board/parts/i2c_sensor.h"

#include <cstdio>
#include <stdexcept>

namespace {

// Loads a 256-byte register file from the settings and serves it to the bus. The constructor
// range-checks each register number and value before narrowing it to a byte. on_select then arms
// pointer_next_ for a write, and on_write spends that flag on the first byte. on_write and on_read
// share pointer_, so a read goes on from wherever the last transfer left it.
uint8_t register_index(int reg) {
    if (reg < 0 || reg > 255) {
        throw std::invalid_argument("register " + std::to_string(reg) + " is outside 0..255");
    }
    return static_cast<uint8_t>(reg);
}

}  // namespace

tn_i2c_sensor::tn_i2c_sensor(std::string kind_name, uint8_t address, const tn_i2c_settings& settings)
    : tn_i2c_part(std::move(kind_name), address) {
    for (const auto& [reg, value] : settings.registers) {
        if (value < 0 || value > 255) {
            throw std::invalid_argument("register value " + std::to_string(value) + " is outside 0..255");
        }
        registers_[register_index(reg)] = static_cast<uint8_t>(value);
    }
    for (int reg : settings.read_only) {
        read_only_.set(register_index(reg));
    }
}

void tn_i2c_sensor::on_select(bool read) {
    // A read leaves pointer_ alone: writing the single byte 0x10 and then selecting for read
    // returns register 0x10 first.
    pointer_next_ = !read;
}

bool tn_i2c_sensor::on_write(uint8_t byte) {
    if (pointer_next_) {
        pointer_next_ = false;
        pointer_ = byte;
        return true;
    }
    if (read_only_.test(pointer_)) {
        char text[48];
        std::snprintf(text, sizeof text, "write to read-only register 0x%02X", pointer_);
        violation(text);
    } else {
        registers_[pointer_] = byte;
    }
    pointer_++;
    return true;
}

uint8_t tn_i2c_sensor::on_read() {
    return registers_[pointer_++];
}

std::unique_ptr<tn_i2c_part> tn_i2c_make_sensor(const tn_i2c_settings& settings) {
    return std::make_unique<tn_i2c_sensor>("i2c_sensor", tn_i2c_settings_address(settings, 0x48), settings);
}
