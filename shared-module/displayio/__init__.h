/*
 * The pixel vocabulary every shader and display core shares: the display's
 * pixel format, the input colour spaces a ColorConverter reads, and the
 * records a layer hands a pixel shader and gets back. A shader keys its
 * caches on a colour space's address, so a display's colour space stays at
 * one address for the display's life.
 */
#pragma once

#include <cstdint>

struct _displayio_colorspace_t {
    uint8_t depth;           // bits per pixel: 1, 2, 4, 8, 16, 24 or 32
    uint8_t bytes_per_cell;  // with depth < 8, (8 / depth) * this many pixels align together
    uint8_t tricolor_hue;    // highlight hue (0..239) of a three-colour e-paper
    uint8_t fourcolor_hue;   // second highlight hue of a four-colour e-paper
    uint8_t grayscale_bit;   // 8 - depth: turns an 8-bit luma into a pixel
    bool grayscale;
    bool tricolor;
    bool fourcolor;
    bool sixcolor;
    bool sevencolor;
    bool pixels_in_byte_share_row;
    bool reverse_pixels_in_byte;
    bool reverse_bytes_in_word;
    bool dither;  // cleared by the display; the shader's own flag decides
};

// "SWAPPED" forms exchange the two bytes of a 16-bit value before decoding.
enum displayio_colorspace_t : uint8_t {
    DISPLAYIO_COLORSPACE_RGB888 = 0,
    DISPLAYIO_COLORSPACE_RGB565 = 1,
    DISPLAYIO_COLORSPACE_RGB555 = 2,
    DISPLAYIO_COLORSPACE_RGB565_SWAPPED = 3,
    DISPLAYIO_COLORSPACE_RGB555_SWAPPED = 4,
    DISPLAYIO_COLORSPACE_BGR565 = 5,
    DISPLAYIO_COLORSPACE_BGR555 = 6,
    DISPLAYIO_COLORSPACE_BGR565_SWAPPED = 7,
    DISPLAYIO_COLORSPACE_BGR555_SWAPPED = 8,
    DISPLAYIO_COLORSPACE_L8 = 9,
    DISPLAYIO_COLORSPACE_L1 = 10,
};

struct displayio_input_pixel_t {
    uint32_t pixel;  // a palette index or a colour in the shader's input space
    uint16_t x;      // position in the refresh area
    uint16_t y;
    uint8_t tile;
    uint16_t tile_x;  // position in the source bitmap: what dithering keys on
    uint16_t tile_y;
};

struct displayio_output_pixel_t {
    uint32_t pixel;
    bool opaque;  // set by the caller; a shader clears it for a transparent result
};
