/*
 * A loopback plug between MOSI and MISO: what goes out comes back. A
 * hardware transfer gets each byte back through the bus; a bit-banged one
 * finds MISO following MOSI on the pads. The log counts both.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/board/parts/parts.h"
#include "sim/board/parts/spi_bus.h"

// {"part": "spi_loopback", "mosi": PAD, "miso": PAD}. Its command answers
// {"bytes": HEX, "pin_changes": N, "violations": []}; {"clear": true} empties it after.
control_json tn_part_spi_loopback_attach(const control_json& spec);

class tn_spi_loopback : public tn_spi_part {
   public:
    static std::shared_ptr<tn_spi_loopback> attach(int mosi, int miso);
    tn_spi_loopback(int mosi, int miso);
    ~tn_spi_loopback() override;

    // Bytes looped in hardware transfers, and MOSI changes followed at pin level.
    std::vector<uint8_t> bytes();
    uint64_t pin_changes();
    // None yet: a plug cannot be misused from the controller's side.
    std::vector<std::string> violations();
    void clear();

    bool answers(const tn_spi_pads& pads) override;
    uint8_t exchange(uint8_t mosi, const tn_spi_wire& wire) override;
    int miso_driver() const override { return driver_; }

   private:
    static void on_mosi(void* ctx, int pad, bool level);
    void follow(bool level);

    int mosi_;
    int miso_;
    int driver_;
    int watch_ = -1;
    std::mutex lock_;
    std::vector<uint8_t> bytes_;
    uint64_t pin_changes_ = 0;
};
