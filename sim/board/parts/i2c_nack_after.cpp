// A target (usual address 0x30) that acknowledges its address and the first
// `count` bytes of every write, then refuses the rest, as a part with a
// short command buffer does. Reads return 0xFF.
#include <stdexcept>

#include "sim/board/parts/i2c_parts.h"

namespace {

class tn_i2c_nack_after : public tn_i2c_part {
public:
    tn_i2c_nack_after(uint8_t address, int count) : tn_i2c_part("i2c_nack_after", address), count_(count) {}

protected:
    void on_select(bool) override { written_ = 0; }
    bool on_write(uint8_t) override { return written_++ < count_; }
    uint8_t on_read() override { return 0xff; }

private:
    int count_;
    int written_ = 0;
};

}  // namespace

std::unique_ptr<tn_i2c_part> tn_i2c_make_nack_after(const tn_i2c_settings& settings) {
    if (settings.count < 0 || settings.count > 65536) {
        throw std::invalid_argument("count must be 0..65536");
    }
    return std::make_unique<tn_i2c_nack_after>(tn_i2c_settings_address(settings, 0x30), settings.count);
}
