// Clocked two-wire LEDs (APA102 class) as a chain sees the bytes of one SPI
// window (clocked_leds.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct tn_clocked_led {
    int level;  // the 5-bit global brightness
    int r, g, b;
};

struct tn_clocked_frame {
    std::vector<tn_clocked_led> leds;
    std::vector<std::string> violations;
};

// Decodes a chain of `count` LEDs from one window's MOSI bytes.
tn_clocked_frame tn_clocked_leds_decode(const std::vector<uint8_t>& mosi, size_t count);
