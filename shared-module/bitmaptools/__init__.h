/*
 * bitmaptools: drawing into Bitmaps and converting between them at native
 * speed. Every function takes validated arguments (the Python face checks
 * types, ranges and sizes), writes through the Bitmap's pixel write unless a
 * row-copy path is named, and marks what it changed dirty.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "shared-module/displayio/__init__.h"
#include "shared-module/displayio/legacy/Bitmap.h"

// A rectangle in bitmap coordinates, [x1, x2) x [y1, y2).
struct bitmaptools_rect_t {
    int16_t x1;
    int16_t y1;
    int16_t x2;
    int16_t y2;
};

enum bitmaptools_blendmode_t { BITMAPTOOLS_BLENDMODE_NORMAL = 0, BITMAPTOOLS_BLENDMODE_SCREEN = 1 };
enum bitmaptools_dither_algorithm_t { DITHER_ALGORITHM_ATKINSON = 0, DITHER_ALGORITHM_FLOYD_STENBERG = 1 };

// One error-diffusion term: weight dl/256 of the error to (x + dx, y + dy).
struct bitmaptools_dither_term_t {
    int8_t dx;
    int8_t dy;
    uint8_t dl;
};
struct bitmaptools_dither_algorithm_info_t {
    int count;  // terms beyond the one to the right
    int mx;     // margin in cells on each side of a row
    int dl;     // weight of the pixel to the right
    bitmaptools_dither_term_t terms[5];
};

void common_hal_bitmaptools_rotozoom(displayio_bitmap_t* self, int16_t ox, int16_t oy, int16_t dest_clip0_x,
                                     int16_t dest_clip0_y, int16_t dest_clip1_x, int16_t dest_clip1_y,
                                     displayio_bitmap_t* source, int16_t px, int16_t py, int16_t source_clip0_x,
                                     int16_t source_clip0_y, int16_t source_clip1_x, int16_t source_clip1_y,
                                     float angle, float scale, uint32_t skip_index, bool skip_index_none);
void common_hal_bitmaptools_arrayblit(displayio_bitmap_t* self, const void* data, size_t element_size, int x1,
                                      int y1, int x2, int y2, bool skip_specified, uint32_t skip_value);
void common_hal_bitmaptools_blit(displayio_bitmap_t* dest, displayio_bitmap_t* source, int16_t x, int16_t y,
                                 int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint32_t skip_source_index,
                                 bool skip_source_index_none, uint32_t skip_dest_index, bool skip_dest_index_none);
void common_hal_bitmaptools_readinto(displayio_bitmap_t* self, qx_obj_t file, int element_size, int bits_per_pixel,
                                     bool reverse_pixels_in_element, bool swap_bytes, bool reverse_rows);
void common_hal_bitmaptools_alphablend(displayio_bitmap_t* dest, displayio_bitmap_t* source1,
                                       displayio_bitmap_t* source2, displayio_colorspace_t colorspace, float factor1,
                                       float factor2, bitmaptools_blendmode_t blendmode, uint32_t skip_source1_index,
                                       bool skip_source1_index_none, uint32_t skip_source2_index,
                                       bool skip_source2_index_none, const displayio_bitmap_t* mask);
void common_hal_bitmaptools_replace_color(displayio_bitmap_t* self, uint32_t old_color, uint32_t new_color);
void common_hal_bitmaptools_fill_region(displayio_bitmap_t* self, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                                        uint32_t value);
// replaced == BITMAPTOOLS_REPLACED_NOT_GIVEN: the value at (x, y) is replaced.
constexpr uint32_t BITMAPTOOLS_REPLACED_NOT_GIVEN = 2147483647;
void common_hal_bitmaptools_boundary_fill(displayio_bitmap_t* self, int16_t x, int16_t y, uint32_t fill,
                                          uint32_t replaced);
void common_hal_bitmaptools_draw_line(displayio_bitmap_t* self, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                                      uint32_t value);
void common_hal_bitmaptools_draw_polygon(displayio_bitmap_t* self, const void* xs, const void* ys,
                                         size_t points_len, size_t point_size, uint32_t value, bool close);
void common_hal_bitmaptools_draw_circle(displayio_bitmap_t* self, int16_t x, int16_t y, int16_t radius,
                                        uint32_t value);
void common_hal_bitmaptools_dither(displayio_bitmap_t* dest, const displayio_bitmap_t* source,
                                   displayio_colorspace_t colorspace, bitmaptools_dither_algorithm_t algorithm);
