// The status LED: the board's addressable RGB LED, claimed only while the
// supervisor shows something (init, colours, deinit), so programs can drive
// the LED themselves the rest of the time.
#pragma once

#include <cstdint>

constexpr uint32_t STATUS_COLOR_OFF = 0x000000;
constexpr uint32_t STATUS_COLOR_GREEN = 0x003000;
constexpr uint32_t STATUS_COLOR_RED = 0x300000;
constexpr uint32_t STATUS_COLOR_YELLOW = 0x303000;
constexpr uint32_t STATUS_COLOR_WHITE = 0x303030;
constexpr uint32_t STATUS_COLOR_BLUE = 0x000030;

void status_led_init();
void new_status_color(uint32_t rgb);
void status_led_deinit();
void set_status_brightness(uint8_t level);
uint8_t get_status_brightness();
