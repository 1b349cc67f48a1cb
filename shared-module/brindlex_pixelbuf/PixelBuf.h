/*
 * The pixel buffer behind addressable-LED strips. One bytearray holds
 * exactly what the strip receives: the header, the pixels in the strip's
 * byte order, the trailer. Colours go in after brightness scaling; once the
 * brightness has left full, a second array keeps the unscaled colours, so
 * reads give back what was written and a later full brightness restores the
 * bytes exactly. Clocked ("P") strips carry a per-pixel brightness byte
 * (three marker bits and five bits of level) first in every pixel.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

struct pixelbuf_rgbw_t {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t w;
};

struct pixelbuf_byteorder_details_t {
    uint8_t bpp;                // the order string's length, 3 or 4
    pixelbuf_rgbw_t byteorder;  // offset of each colour within a pixel
    bool has_white;
    bool is_lumvex;  // clocked LEDs: a brightness byte leads each pixel
    qx_obj_t order_string;
};

struct pixelbuf_pixelbuf_obj_t {
    qx_obj_base_t base;
    size_t pixel_count;
    uint16_t bytes_per_pixel;
    uint16_t scaled_brightness;  // brightness x 256, 256 = full
    pixelbuf_byteorder_details_t byteorder;
    qx_float_t brightness;
    qx_obj_t transmit_buffer_obj;
    uint8_t* post_brightness_buffer;  // inside the transmit buffer, after the header
    uint8_t* pre_brightness_buffer;   // null until the brightness first leaves full
    bool auto_write;
};

extern const qx_obj_type_t pixelbuf_pixelbuf_type;

// Parses an order string ("Invalid %q" naming byteorder when it is not one).
void pixelbuf_parse_byteorder(qx_obj_t order, pixelbuf_byteorder_details_t* out);

void common_hal_brindlex_pixelbuf_pixelbuf_construct(pixelbuf_pixelbuf_obj_t* self, size_t n,
                                                     const pixelbuf_byteorder_details_t* byteorder,
                                                     bool auto_write, qx_float_t brightness, const uint8_t* header,
                                                     size_t header_len, const uint8_t* trailer, size_t trailer_len);

// `self_in` below is the Python object (a subclass instance shows through
// its own `_transmit`); the native part is found from it.
pixelbuf_pixelbuf_obj_t* pixelbuf_native(qx_obj_t self_in);
void common_hal_brindlex_pixelbuf_pixelbuf_parse_color(qx_obj_t self_in, qx_obj_t color, uint8_t* r, uint8_t* g,
                                                       uint8_t* b, uint8_t* w);
void common_hal_brindlex_pixelbuf_pixelbuf_set_pixel_color(qx_obj_t self_in, size_t index, uint8_t r, uint8_t g,
                                                           uint8_t b, uint8_t w);
qx_obj_t common_hal_brindlex_pixelbuf_pixelbuf_get_pixel(qx_obj_t self_in, size_t index);
void common_hal_brindlex_pixelbuf_pixelbuf_set_pixel(qx_obj_t self_in, size_t index, qx_obj_t color);
void common_hal_brindlex_pixelbuf_pixelbuf_set_pixels(qx_obj_t self_in, size_t start, qx_int_t step,
                                                      qx_obj_t values, bool flatten_to);
void common_hal_brindlex_pixelbuf_pixelbuf_fill(qx_obj_t self_in, qx_obj_t color);
void common_hal_brindlex_pixelbuf_pixelbuf_show(qx_obj_t self_in);
void common_hal_brindlex_pixelbuf_pixelbuf_set_brightness(qx_obj_t self_in, qx_float_t brightness);
qx_float_t common_hal_brindlex_pixelbuf_pixelbuf_get_brightness(qx_obj_t self_in);
size_t common_hal_brindlex_pixelbuf_pixelbuf_get_len(qx_obj_t self_in);
uint8_t common_hal_brindlex_pixelbuf_pixelbuf_get_bpp(qx_obj_t self_in);
qx_obj_t common_hal_brindlex_pixelbuf_pixelbuf_get_byteorder_string(qx_obj_t self_in);
bool common_hal_brindlex_pixelbuf_pixelbuf_get_auto_write(qx_obj_t self_in);
void common_hal_brindlex_pixelbuf_pixelbuf_set_auto_write(qx_obj_t self_in, bool auto_write);

// The item count of a slice of a sequence of `len` items (PixelBuf and
// PixelMap alike); *start and *step come back as the slice's.
size_t pixelbuf_slice_len(size_t len, qx_obj_t slice, size_t* start, qx_int_t* step);
// "Unmatched number of items on RHS (expected %d, got %d)."
[[noreturn]] void pixelbuf_raise_unmatched(size_t expected, size_t got);
