// The board's status LED as an observer sees it: every change of the colour
// it shows, with the board time of the change. The LED shows its last
// latched colour while powered and nothing while unpowered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct tn_led_frame {
    int64_t time_ns;   // board time
    uint32_t rgb;      // 0xRRGGBB as shown
};

// Puts the LED on its pads (once; the board does it before the firmware starts).
void tn_board_status_led_attach();

// Every change since the board started (or since the last clear).
std::vector<tn_led_frame> tn_board_led_frames();
void tn_board_led_clear();
uint32_t tn_board_led_shown();
// What the LED saw that broke its timing rules.
std::vector<std::string> tn_board_led_violations();
