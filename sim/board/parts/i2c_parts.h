/*
 * The I2C parts a board can be wired with, made by kind name from their
 * settings. A setting a part does not use is ignored; a value out of range is
 * refused with std::invalid_argument and its reason.
 */
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/board/parts/i2c_part.h"

struct tn_i2c_settings {
    int address = -1;                  // -1: the kind's usual address
    std::map<int, int> registers;      // i2c_sensor, i2c_stretcher: initial contents
    std::vector<int> read_only;        // i2c_sensor, i2c_stretcher: registers writes may not change
    int size = 256;                    // i2c_eeprom: bytes
    int page = 8;                      // i2c_eeprom: page-write bytes
    int count = 1;                     // i2c_nack_after: written bytes acknowledged per segment
    int stretch_us = 100;              // i2c_stretcher: SCL held low after every acknowledge
    std::string line = "sda";          // i2c_stuck: the line held low
};

// The kinds, in the order `tn_i2c_make_part` knows them.
const std::vector<std::string>& tn_i2c_part_kinds();
std::unique_ptr<tn_i2c_part> tn_i2c_make_part(const std::string& kind, const tn_i2c_settings& settings);

// One constructor per part file.
std::unique_ptr<tn_i2c_part> tn_i2c_make_sensor(const tn_i2c_settings& settings);
std::unique_ptr<tn_i2c_part> tn_i2c_make_eeprom(const tn_i2c_settings& settings);
std::unique_ptr<tn_i2c_part> tn_i2c_make_nack_after(const tn_i2c_settings& settings);
std::unique_ptr<tn_i2c_part> tn_i2c_make_stretcher(const tn_i2c_settings& settings);
std::unique_ptr<tn_i2c_part> tn_i2c_make_stuck(const tn_i2c_settings& settings);

// The settings' address, or `usual` when none is given; refuses anything
// outside 0x08..0x77 (the addresses a scan reaches).
uint8_t tn_i2c_settings_address(const tn_i2c_settings& settings, uint8_t usual);
