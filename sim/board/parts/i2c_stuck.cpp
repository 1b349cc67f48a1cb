// A stuck bus: something on it (a part that lost its place in a transfer,
// a short) holds one line low for as long as it is attached. It answers no
// address.
#include <stdexcept>

#include "sim/board/parts/i2c_parts.h"

namespace {

constexpr uint8_t no_address = 0xff;  // above every 7-bit address

class tn_i2c_stuck : public tn_i2c_part {
public:
    explicit tn_i2c_stuck(tn_i2c_line line) : tn_i2c_part("i2c_stuck", no_address), line_(line) {}
    bool holds_low(tn_i2c_line line) const override { return line == line_; }

protected:
    bool on_write(uint8_t) override { return false; }
    uint8_t on_read() override { return 0; }

private:
    tn_i2c_line line_;
};

}  // namespace

std::unique_ptr<tn_i2c_part> tn_i2c_make_stuck(const tn_i2c_settings& settings) {
    if (settings.line != "sda" && settings.line != "scl") {
        throw std::invalid_argument("line must be \"sda\" or \"scl\"");
    }
    return std::make_unique<tn_i2c_stuck>(settings.line == "sda" ? tn_i2c_line::sda : tn_i2c_line::scl);
}
