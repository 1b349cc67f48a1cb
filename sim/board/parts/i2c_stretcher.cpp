// A register-file sensor (i2c_sensor.h) that holds SCL low for a while
// after every acknowledge bit, as parts that need time to fetch or store a
// byte do; its usual address is 0x40.
#include <stdexcept>

#include "sim/board/parts/i2c_sensor.h"

namespace {

class tn_i2c_stretcher : public tn_i2c_sensor {
public:
    tn_i2c_stretcher(uint8_t address, const tn_i2c_settings& settings)
        : tn_i2c_sensor("i2c_stretcher", address, settings), stretch_ns_(uint64_t(settings.stretch_us) * 1000) {}
    uint64_t stretch_ns() const override { return stretch_ns_; }

private:
    uint64_t stretch_ns_;
};

}  // namespace

std::unique_ptr<tn_i2c_part> tn_i2c_make_stretcher(const tn_i2c_settings& settings) {
    if (settings.stretch_us < 0 || settings.stretch_us > 10000000) {
        throw std::invalid_argument("stretch_us must be 0..10000000");
    }
    return std::make_unique<tn_i2c_stretcher>(tn_i2c_settings_address(settings, 0x40), settings);
}
