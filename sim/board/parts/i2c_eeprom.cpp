/*
 * A serial EEPROM (usual address 0x50): `size` bytes, erased to 0xFF,
 * behind an address pointer of one byte (two, high first, above 256 bytes).
 * A write sets the pointer, then its data bytes go into a page latch and
 * are programmed at the stop, as the part's write cycle does; bytes past the
 * end of the page wrap to its start (recorded as a violation), and a write
 * ended by a repeated start programs nothing. Reads return bytes from the
 * pointer on, wrapping at the end of the memory.
 */
#include <cstdio>
#include <stdexcept>

#include "sim/board/parts/i2c_parts.h"

namespace {

class tn_i2c_eeprom : public tn_i2c_part {
public:
    tn_i2c_eeprom(uint8_t address, int size, int page)
        : tn_i2c_part("i2c_eeprom", address), memory_(size_t(size), 0xff), page_(unsigned(page)),
          address_bytes_(size > 256 ? 2 : 1) {}

protected:
    void on_select(bool read) override {
        if (!read) {
            pointer_bytes_ = 0;
            latch_.clear();
        }
    }

    bool on_write(uint8_t byte) override {
        if (pointer_bytes_ < address_bytes_) {
            given_ = (pointer_bytes_ == 0 ? 0 : given_ << 8) | byte;
            pointer_ = given_ % unsigned(memory_.size());
            pointer_bytes_++;
            return true;
        }
        latch_.push_back(byte);
        return true;
    }

    uint8_t on_read() override {
        uint8_t byte = memory_[pointer_];
        pointer_ = (pointer_ + 1) % memory_.size();
        return byte;
    }

    void on_write_end(tn_i2c_end how) override {
        if (latch_.empty()) {
            return;
        }
        if (how != tn_i2c_end::stop) {
            violation("page write ended without a stop: nothing programmed");
            return;
        }
        if (latch_.size() > page_) {
            char text[80];
            std::snprintf(text, sizeof text, "page write of %zu bytes wrapped within a %u-byte page", latch_.size(),
                          page_);
            violation(text);
        }
        unsigned base = pointer_ - pointer_ % page_;
        unsigned offset = pointer_ % page_;
        for (uint8_t byte : latch_) {
            memory_[base + offset] = byte;
            offset = (offset + 1) % page_;
        }
        pointer_ = (base + offset) % memory_.size();
    }

private:
    std::vector<uint8_t> memory_;
    std::vector<uint8_t> latch_;
    unsigned page_;
    unsigned pointer_ = 0;
    unsigned given_ = 0;  // the address bytes written so far
    int address_bytes_;
    int pointer_bytes_ = 0;
};

}  // namespace

std::unique_ptr<tn_i2c_part> tn_i2c_make_eeprom(const tn_i2c_settings& settings) {
    if (settings.size < 1 || settings.size > 65536) {
        throw std::invalid_argument("size must be 1..65536");
    }
    if (settings.page < 1 || settings.page > settings.size || settings.size % settings.page != 0) {
        throw std::invalid_argument("page must divide size");
    }
    return std::make_unique<tn_i2c_eeprom>(tn_i2c_settings_address(settings, 0x50), settings.size, settings.page);
}
