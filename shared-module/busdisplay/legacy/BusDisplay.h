/*
 * BusDisplay: a controller with its own frame memory behind a display bus.
 * Built into the display slot; sends its init sequence once, then each
 * refresh sets RAM windows and streams pixels into them chunk by chunk.
 */
#pragma once

#include <cstdint>

#include "shared-module/busdisplay/__init__.h"
#include "shared-module/displayio/bus_core.h"
#include "shared-module/displayio/legacy/display_core.h"

struct busdisplay_busdisplay_obj_t {
    qx_obj_base_t base;
    displayio_display_core_t core;
    displayio_display_bus_t bus;
    busdisplay_backlight_t backlight;
    uint64_t last_refresh_call;
    float current_brightness;
    uint16_t brightness_command;  // NO_COMMAND: none
    uint16_t native_frames_per_second;
    uint16_t native_ms_per_frame;
    uint8_t write_ram_command;
    bool auto_refresh;
    bool first_manual_refresh;
    bool backlight_on_high;
};
