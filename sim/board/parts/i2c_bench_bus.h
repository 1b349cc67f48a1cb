/*
 * A two-line open-drain bus without pads, for trying parts: the pin
 * engines of the parts on it and a controller played by the caller, each
 * line low while anyone holds it. The caller plays the controller either
 * bit by bit (as a bit-banged bus does) or line change by line change. A
 * part's clock stretch lasts until the controller next lets SCL go; no time
 * passes here, so the bus only sums the stretches it waited through.
 */
#pragma once

#include <memory>
#include <vector>

#include "sim/board/parts/i2c_part.h"

class tn_i2c_bench_bus {
public:
    void attach(tn_i2c_part& part);

    // The controller's line operations.
    void start();
    void stop();
    bool write_byte(uint8_t byte);  // true: acknowledged
    uint8_t read_byte(bool ack);
    void clock_bit(bool one);
    // One line change of the controller; letting SCL go ends any stretch.
    void controller(tn_i2c_line line, bool low);

    uint64_t stretched_ns = 0;

private:
    struct end : tn_i2c_wire {
        tn_i2c_bench_bus* bus = nullptr;
        bool held[2] = {false, false};
        uint64_t stretch_ns = 0;
        void hold(tn_i2c_line line, bool low) override;
        void release_scl_after(uint64_t ns) override { stretch_ns = ns; }
    };
    bool level(tn_i2c_line line) const;
    void settle();
    bool read_sda() const { return level(tn_i2c_line::sda); }

    std::vector<std::unique_ptr<end>> ends_;
    std::vector<std::unique_ptr<tn_i2c_pin_engine>> engines_;
    bool controller_[2] = {false, false};
    bool seen_[2] = {true, true};
};
