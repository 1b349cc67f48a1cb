// A two-line open-drain bus for the I2C tests: a controller played by the
// test (bit by bit, as a bit-banged bus does) and the pin engines of the
// parts on it, each line resolving to low while anyone holds it.
#pragma once

#include <memory>
#include <vector>

#include "sim/board/parts/i2c_part.h"

class wire_bench {
public:
    void attach(tn_i2c_part& part);

    // The controller's line operations.
    void start();
    void stop();
    bool write_byte(uint8_t byte);  // true: acknowledged
    uint8_t read_byte(bool ack);
    // Raw steps, for malformed traffic.
    void release(tn_i2c_line line) { set_controller(line, false); }
    void pull(tn_i2c_line line) { set_controller(line, true); }
    void clock_bit(bool one);

    // SCL rises the controller waited through, in ns of stretching.
    uint64_t stretched_ns = 0;

private:
    struct end : tn_i2c_wire {
        wire_bench* bench;
        bool held[2] = {false, false};
        uint64_t release_after = 0;
        void hold(tn_i2c_line line, bool low) override;
        void release_scl_after(uint64_t ns) override { release_after = ns; }
    };
    bool level(tn_i2c_line line) const;
    void set_controller(tn_i2c_line line, bool low);
    void settle();
    void release_scl();  // with clock stretching
    bool read_sda();

    std::vector<std::unique_ptr<end>> ends_;
    std::vector<std::unique_ptr<tn_i2c_pin_engine>> engines_;
    bool controller_[2] = {false, false};
    bool seen_[2] = {true, true};
};
