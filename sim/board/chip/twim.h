/*
 * The chip's I2C controllers (TWIM0 at 0x40003000, TWIM1 at 0x40004000),
 * modelled at the transaction level. A transfer runs against the parts on
 * the two pads routed to the instance's SCL and SDA, byte by byte through
 * their bus events, and then the edges it made are put on those pads with
 * times taken from the configured speed and the board clock, so a trace
 * shows the transfer as the wire would carry it however fast the host ran.
 *
 * The controller honours clock stretching; a transfer that the parts hold
 * longer than the driver's time limit ends with -EIO, as a refused address
 * or data byte does. A transfer that finds SCL or SDA already held low
 * answers -EBUSY without touching the bus.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "sim/board/parts/i2c_part.h"
#include "zephyr/drivers/i2c.h"

// One change of one driver of a line: the controller (driver -1) or the part
// at that index of the transfer's parts.
struct tn_i2c_edge {
    uint64_t ns;
    tn_i2c_line line;
    int driver;
    bool low;
};

struct tn_twim_outcome {
    int code = 0;  // 0 or a negative RTOS error number
    uint64_t end_ns = 0;
    std::vector<tn_i2c_edge> edges;
};

constexpr uint64_t tn_twim_time_limit_ns = 50'000'000;  // the driver's limit on one transfer

// The transfer itself, on a bus idle at `start_ns` (both lines high unless a
// part holds one low).
tn_twim_outcome tn_twim_run(const std::vector<tn_i2c_part*>& parts, const i2c_msg* msgs, uint8_t num_msgs,
                            uint16_t addr, uint32_t speed_hz, uint64_t start_ns);

// The instances, by index (0 = TWIM0, 1 = TWIM1).
constexpr int tn_twim_count = 2;
void tn_twim_enable(int index, bool on);
int tn_twim_configure(int index, uint32_t dev_config);
int tn_twim_get_config(int index, uint32_t* dev_config);
int tn_twim_transfer(int index, const i2c_msg* msgs, uint8_t num_msgs, uint16_t addr);
// Error injection for tests: the next `times` transfers answer `code`
// without touching the bus (0 times: clear).
void tn_twim_inject(int index, int code, int times);
