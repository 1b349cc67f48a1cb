/*
 * A BMP file on the drive drawn like a bitmap: the headers are read once into
 * a shader (a Palette for indexed images, a ColorConverter for direct colour)
 * and pixels are read from the file through a 64-byte read-ahead cache. The
 * file is untrusted: every size is checked before it is used.
 */
#pragma once

#include <cstdint>

#include "py/obj.h"

struct displayio_ondiskbitmap_t {
    qx_obj_base_t base;
    uint16_t width;
    uint16_t height;
    uint32_t data_offset;
    uint32_t stride;  // bytes per stored row
    uint32_t r_bitmask;
    uint32_t g_bitmask;
    uint32_t b_bitmask;
    qx_obj_t file;  // null once deinitialised
    qx_obj_t pixel_shader;
    bool bitfield_compressed;
    bool top_down;  // a negative height: rows stored from the top
    uint8_t bits_per_pixel;
    uint8_t cache_len;
    uint32_t cache_start;
    uint8_t cache[64];
};

void common_hal_displayio_ondiskbitmap_construct(displayio_ondiskbitmap_t* self, qx_obj_t file);
// 0 outside the image, once deinitialised and on read errors.
uint32_t common_hal_displayio_ondiskbitmap_get_pixel(displayio_ondiskbitmap_t* self, int16_t x, int16_t y);
uint16_t common_hal_displayio_ondiskbitmap_get_width(const displayio_ondiskbitmap_t* self);
uint16_t common_hal_displayio_ondiskbitmap_get_height(const displayio_ondiskbitmap_t* self);
qx_obj_t common_hal_displayio_ondiskbitmap_get_pixel_shader(const displayio_ondiskbitmap_t* self);
void common_hal_displayio_ondiskbitmap_deinit(displayio_ondiskbitmap_t* self);
bool common_hal_displayio_ondiskbitmap_deinited(const displayio_ondiskbitmap_t* self);
