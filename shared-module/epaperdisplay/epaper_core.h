/*
 * The e-paper display's core: a display core and a display bus like a
 * bus-driven display's, plus the panel's command sequences, its busy line
 * and the rate limit. A refresh runs the start sequence, writes one or two
 * planes (black, then an optional colour plane) behind one RAM window per
 * area, sends the refresh sequence and leaves the panel to finish; the
 * background step notices the end (busy released, or the refresh time
 * passed) and sends the stop sequence.
 *
 * The sequences live in the port heap, copied when the display is made: a
 * refresh may complete after the program that made them has ended and its
 * heap is gone.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-module/displayio/bus_core.h"
#include "shared-module/displayio/legacy/display_core.h"

// A command sequence in the port heap (null when empty).
struct epaperdisplay_sequence_t {
    uint8_t* bytes;
    uint16_t len;
};

struct epaperdisplay_epaper_core_t {
    displayio_display_core_t core;
    displayio_display_bus_t bus;
    digitalio_digitalinout_obj_t busy;  // type None: no busy line
    uint32_t milliseconds_per_frame;
    epaperdisplay_sequence_t start_sequence;
    epaperdisplay_sequence_t stop_sequence;
    epaperdisplay_sequence_t refresh_sequence;
    // Milliseconds kept whole: panels take longer than 65 s to settle.
    uint32_t start_up_time_ms;
    uint32_t refresh_time;
    uint16_t write_black_ram_command;
    uint16_t write_color_ram_command;  // NO_COMMAND: one plane
    uint8_t hue;
    bool busy_state;
    bool black_bits_inverted;
    bool color_bits_inverted;
    bool refreshing;
    bool grayscale;
    bool acep;
    bool two_byte_sequence_length;
    display_chip_select_behavior_t chip_select;
};

struct epaperdisplay_construct_args_t {
    qx_obj_t bus;
    const uint8_t* start_sequence;
    uint16_t start_sequence_len;
    uint32_t start_up_time;  // ms
    const uint8_t* stop_sequence;
    uint16_t stop_sequence_len;
    uint16_t width;
    uint16_t height;
    uint16_t ram_width;
    uint16_t ram_height;
    int16_t colstart;
    int16_t rowstart;
    int rotation;
    uint16_t set_column_window_command;
    uint16_t set_row_window_command;
    uint16_t set_current_column_command;
    uint16_t set_current_row_command;
    uint16_t write_black_ram_command;
    bool black_bits_inverted;
    uint16_t write_color_ram_command;
    bool color_bits_inverted;
    uint32_t highlight_color;
    uint32_t highlight_color2;
    const uint8_t* refresh_sequence;
    uint16_t refresh_sequence_len;
    uint32_t refresh_time;  // ms
    const mcu_pin_obj_t* busy_pin;
    bool busy_state;
    uint32_t milliseconds_per_frame;
    bool always_toggle_chip_select;
    bool grayscale;
    bool acep;
    bool spectra6;
    bool two_byte_sequence_length;
    bool address_little_endian;
};

// The sequences have been checked whole; they are copied (MemoryError when
// the port heap has no room).
void epaperdisplay_epaper_core_construct(epaperdisplay_epaper_core_t* self, const epaperdisplay_construct_args_t* args);
// Sends a sequence record by record; start sequences wait for busy after
// each. Ctrl-C ends it: no record goes out without the bus.
void epaperdisplay_epaper_core_send_command_sequence(epaperdisplay_epaper_core_t* self, bool should_wait_for_busy,
                                                     const epaperdisplay_sequence_t* sequence);
// Reset pulse, start-up wait and the start sequence; false when the bus or
// the core is busy.
bool epaperdisplay_epaper_core_start_refresh(epaperdisplay_epaper_core_t* self);
void epaperdisplay_epaper_core_wait_for_busy(epaperdisplay_epaper_core_t* self);
uint32_t epaperdisplay_epaper_core_get_time_to_refresh(epaperdisplay_epaper_core_t* self);
// The completion check of a refresh that was sent.
void epaperdisplay_epaper_core_background(epaperdisplay_epaper_core_t* self);
bool epaperdisplay_epaper_core_get_busy(epaperdisplay_epaper_core_t* self);
// A new start sequence (checked whole; copied) and frame interval.
void epaperdisplay_epaper_core_change_refresh_mode_parameters(epaperdisplay_epaper_core_t* self,
                                                              const uint8_t* start_sequence, uint16_t len,
                                                              uint32_t milliseconds_per_frame);
// The whole refresh; false when it could not start.
bool epaperdisplay_epaper_core_refresh(epaperdisplay_epaper_core_t* self);
// Ends a running refresh, lets the root group go, gives back the busy line
// and the sequences.
void epaperdisplay_epaper_core_release(epaperdisplay_epaper_core_t* self);
void epaperdisplay_epaper_core_collect_ptrs(epaperdisplay_epaper_core_t* self);
