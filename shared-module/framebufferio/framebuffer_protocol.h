/*
 * The framebuffer protocol: what a framebuffer display asks of the object
 * behind it. A framebuffer is a memory image of the panel (rows at a fixed
 * stride after a first-pixel offset) and a call that pushes the rows a
 * refresh touched. Entries marked optional may be null; the display then
 * takes the default given.
 */
#pragma once

#include <cstdint>

#include "py/obj.h"

struct framebuffer_p_t {
    uint16_t name;  // QX_QSTR_protocol_framebuffer
    void (*get_bufinfo)(qx_obj_t obj, qx_buffer_info_t* bufinfo);
    // Bit r of the mask (bit r & 7 of byte r >> 3) marks native row r.
    void (*swapbuffers)(qx_obj_t obj, uint8_t* dirty_row_bitmask);
    void (*deinit)(qx_obj_t obj);
    int (*get_width)(qx_obj_t obj);
    int (*get_height)(qx_obj_t obj);
    int (*get_bytes_per_cell)(qx_obj_t obj);           // optional: 2
    int (*get_color_depth)(qx_obj_t obj);              // optional: 16
    int (*get_first_pixel_offset)(qx_obj_t obj);       // optional: 0
    bool (*get_grayscale)(qx_obj_t obj);               // optional: depth < 8
    int (*get_native_frames_per_second)(qx_obj_t obj); // optional: 60
    bool (*get_pixels_in_byte_share_row)(qx_obj_t obj);  // optional: false
    bool (*get_reverse_pixels_in_byte)(qx_obj_t obj);    // optional: false
    bool (*get_reverse_pixels_in_word)(qx_obj_t obj);    // optional: false
    int (*get_row_stride)(qx_obj_t obj);                 // optional, 0 too: whole bytes of a row
    float (*get_brightness)(qx_obj_t obj);               // optional: not adjustable
    bool (*set_brightness)(qx_obj_t obj, float value);   // optional: not adjustable
};
