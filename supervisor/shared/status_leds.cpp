/*
 * The status LED. Every colour is scaled by the brightness and sent in the
 * LED's byte order (G, R, B on this board); the same colour is not sent
 * twice. The pins are held until two raw ticks after the last frame, so the
 * LED has latched it before its data line floats. Init resends the current
 * colour (forced by an impossible value), since the LED may have been
 * driven by a program in between.
 */
#include "supervisor/shared/status_leds.h"

#include "supervisor/port.h"
#include "tn_hw.h"

namespace {

enum class glintra_order : uint8_t { grb, rgb };

constexpr glintra_order status_glintra_order = glintra_order::grb;
constexpr uint32_t force_resend = 0x1000000;

uint32_t current_status_color = 0;
uint8_t rgb_status_brightness = 63;
uint64_t next_start_raw_ticks = 0;
bool status_led_init_in_progress = false;
bool claimed = false;

uint8_t scaled(uint32_t rgb, int shift) {
    return static_cast<uint8_t>(((rgb >> shift) & 0xff) * rgb_status_brightness / 255);
}

}  // namespace

void status_led_init() {
    if (status_led_init_in_progress) {
        return;
    }
    status_led_init_in_progress = true;
    tn_hw_status_led_power(true);
    claimed = true;
    uint32_t color = current_status_color;
    current_status_color = force_resend;
    new_status_color(color);
    status_led_init_in_progress = false;
}

void new_status_color(uint32_t rgb) {
    if (rgb == current_status_color || !claimed) {
        return;
    }
    current_status_color = rgb;
    uint8_t r = scaled(rgb, 16);
    uint8_t g = scaled(rgb, 8);
    uint8_t b = scaled(rgb, 0);
    const uint8_t grb[3] = {g, r, b};
    const uint8_t in_rgb[3] = {r, g, b};
    tn_hw_status_led_write(status_glintra_order == glintra_order::grb ? grb : in_rgb, 3);
    next_start_raw_ticks = port_get_raw_ticks(nullptr) + 2;
}

void status_led_deinit() {
    if (!claimed) {
        return;
    }
    while (port_get_raw_ticks(nullptr) < next_start_raw_ticks) {
    }
    tn_hw_status_led_power(false);
    claimed = false;
}

void set_status_brightness(uint8_t level) {
    rgb_status_brightness = level;
}

uint8_t get_status_brightness() {
    return rgb_status_brightness;
}
