/*
 * A sensor as drivers see most of them: 256 byte registers behind a
 * register pointer. The first byte of a write sets the pointer; later bytes
 * store at it; reads return from it; the pointer advances after every byte
 * and wraps at 256. Writes to a read-only register are acknowledged,
 * change nothing and are recorded as a violation.
 */
#pragma once

#include <array>
#include <bitset>

#include "sim/board/parts/i2c_parts.h"

class tn_i2c_sensor : public tn_i2c_part {
public:
    tn_i2c_sensor(std::string kind, uint8_t address, const tn_i2c_settings& settings);

protected:
    void on_select(bool read) override;
    bool on_write(uint8_t byte) override;
    uint8_t on_read() override;

private:
    std::array<uint8_t, 256> registers_{};
    std::bitset<256> read_only_;
    uint8_t pointer_ = 0;
    bool pointer_next_ = false;
};
