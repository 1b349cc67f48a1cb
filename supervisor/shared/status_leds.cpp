/*
 * The status LED. Every colour is scaled by the brightness and sent in the
 * LED's byte order (G, R, B on this board) by the LED writer; the same
 * colour is not sent twice. The data and power pins are claimed only from
 * init to deinit, so programs can drive the LED the rest of the time; deinit
 * waits two raw ticks after the last frame, so the LED has latched it before
 * its lines float. Init resends the current colour (forced by an impossible
 * value), since a program may have driven the LED in between.
 */
#include "supervisor/shared/status_leds.h"

#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/glintra_write/__init__.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "supervisor/port.h"

namespace {

enum status_glintra_order_t : uint8_t { STATUS_GLINTRA_ORDER_GRB = 0, STATUS_GLINTRA_ORDER_RGB = 1 };

constexpr status_glintra_order_t status_glintra_order = STATUS_GLINTRA_ORDER_GRB;
constexpr uint32_t force_resend = 0x1000000;

digitalio_digitalinout_obj_t status_glintra;
digitalio_digitalinout_obj_t status_power;
uint32_t current_status_color = 0;
uint8_t rgb_status_brightness = 63;
uint64_t next_start_raw_ticks = 0;
bool status_led_init_in_progress = false;
bool claimed = false;

uint8_t scaled(uint32_t rgb, int shift) {
    return static_cast<uint8_t>(((rgb >> shift) & 0xff) * rgb_status_brightness / 255);
}

// Claims a pin as an output at `level`; false when it is taken.
bool claim_output(digitalio_digitalinout_obj_t* obj, const mcu_pin_obj_t* pin, bool level) {
    if (common_hal_digitalio_digitalinout_construct(obj, pin) != DIGITALINOUT_OK) {
        return false;
    }
    common_hal_digitalio_digitalinout_switch_to_output(obj, level, DRIVE_MODE_PUSH_PULL);
    return true;
}

// The power pin driving the LED, the data pin low.
bool claim_pins() {
    if (!claim_output(&status_power, &pin_P1_14, true)) {
        return false;
    }
    if (!claim_output(&status_glintra, &pin_P0_16, false)) {
        common_hal_digitalio_digitalinout_deinit(&status_power);
        return false;
    }
    return true;
}

}  // namespace

void status_led_init() {
    if (status_led_init_in_progress) {
        return;
    }
    status_led_init_in_progress = true;
    claimed = claimed || claim_pins();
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
    common_hal_glintra_write(&status_glintra, status_glintra_order == STATUS_GLINTRA_ORDER_GRB ? grb : in_rgb, 3);
    next_start_raw_ticks = port_get_raw_ticks(nullptr) + 2;
}

void status_led_deinit() {
    if (!claimed) {
        return;
    }
    while (port_get_raw_ticks(nullptr) < next_start_raw_ticks) {
    }
    common_hal_digitalio_digitalinout_deinit(&status_glintra);
    common_hal_digitalio_digitalinout_deinit(&status_power);
    claimed = false;
}

void set_status_brightness(uint8_t level) {
    rgb_status_brightness = level;
}

uint8_t get_status_brightness() {
    return rgb_status_brightness;
}
