// busdisplay.BusDisplay: the type and its implementation's operations.
#pragma once

#include "shared-module/busdisplay/legacy/BusDisplay.h"

extern const qx_obj_type_t busdisplay_busdisplay_type;

// init_sequence has been checked whole; backlight_pin null or a free pin.
void common_hal_busdisplay_busdisplay_construct(
    busdisplay_busdisplay_obj_t* self, qx_obj_t bus, uint16_t width, uint16_t height, int16_t colstart,
    int16_t rowstart, int rotation, uint16_t color_depth, bool grayscale, bool pixels_in_byte_share_row,
    uint8_t bytes_per_cell, bool reverse_pixels_in_byte, bool reverse_bytes_in_word, uint8_t set_column_command,
    uint8_t set_row_command, uint8_t write_ram_command, const uint8_t* init_sequence, size_t init_sequence_len,
    const mcu_pin_obj_t* backlight_pin, uint16_t brightness_command, float brightness, bool single_byte_bounds,
    bool data_as_commands, bool auto_refresh, uint16_t native_frames_per_second, bool backlight_on_high,
    bool SH1107_addressing, uint32_t backlight_pwm_frequency);
bool common_hal_busdisplay_busdisplay_set_brightness(busdisplay_busdisplay_obj_t* self, float brightness);
float common_hal_busdisplay_busdisplay_get_brightness(const busdisplay_busdisplay_obj_t* self);
// False: the group is already shown somewhere.
bool common_hal_busdisplay_busdisplay_set_root_group(busdisplay_busdisplay_obj_t* self, displayio_group_t* group);
void common_hal_busdisplay_busdisplay_set_rotation(busdisplay_busdisplay_obj_t* self, int rotation);
// Frame pacing: true when a frame was drawn, false when it was dropped;
// RuntimeError "Below minimum frame rate" when the last frame is too old.
// UINT32_MAX: no target / no limit.
bool common_hal_busdisplay_busdisplay_refresh(busdisplay_busdisplay_obj_t* self, uint32_t target_ms_per_frame,
                                              uint32_t maximum_ms_per_real_frame);
void common_hal_busdisplay_busdisplay_set_auto_refresh(busdisplay_busdisplay_obj_t* self, bool on);
bool common_hal_busdisplay_busdisplay_get_auto_refresh(const busdisplay_busdisplay_obj_t* self);
void release_busdisplay(busdisplay_busdisplay_obj_t* self);
void reset_busdisplay(busdisplay_busdisplay_obj_t* self);
void busdisplay_busdisplay_background(busdisplay_busdisplay_obj_t* self);
void busdisplay_busdisplay_collect_ptrs(busdisplay_busdisplay_obj_t* self);
