/*
 * Bitmap filters: whole-image colour and convolution filters applied in
 * place to 16-bit Bitmaps holding byte-swapped RGB565 colours. Parameters
 * arrive already in fixed point or as tables, so the pixel loops use only
 * integer operations. Where a mask's value is non-zero the pixel is kept.
 * The filters write the storage directly and mark nothing dirty.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared-module/displayio/legacy/Bitmap.h"

struct bitmapfilter_lookup_table_t {
    uint8_t r[32];
    uint8_t g[64];
    uint8_t b[32];
};

constexpr size_t BITMAPFILTER_BLEND_TABLE_SIZE = 4096;

// kernel: (2 * radius + 1)^2 weights, row-major.
void shared_module_bitmapfilter_morph(displayio_bitmap_t* bitmap, const displayio_bitmap_t* mask, int radius,
                                      const int* kernel, float mul, float add, bool threshold, int offset,
                                      bool invert);
// matrix: rows red, green, blue of (red, green, blue, offset) weights.
void shared_module_bitmapfilter_mix(displayio_bitmap_t* bitmap, const displayio_bitmap_t* mask,
                                    const float matrix[12]);
void shared_module_bitmapfilter_solarize(displayio_bitmap_t* bitmap, const displayio_bitmap_t* mask,
                                         float threshold);
void shared_module_bitmapfilter_lookup(displayio_bitmap_t* bitmap, const displayio_bitmap_t* mask,
                                       const bitmapfilter_lookup_table_t* table);
// colors: 256 RGB565 colours indexed by luminance.
void shared_module_bitmapfilter_false_color(displayio_bitmap_t* bitmap, const displayio_bitmap_t* mask,
                                            const uint16_t colors[256]);
// Fills the 64 x 64 table from f(a / 63, b / 63), which may raise.
void shared_module_bitmapfilter_blend_precompute(qx_obj_t function, uint8_t table[BITMAPFILTER_BLEND_TABLE_SIZE]);
void shared_module_bitmapfilter_blend(displayio_bitmap_t* dest, const displayio_bitmap_t* src1,
                                      const displayio_bitmap_t* src2, const displayio_bitmap_t* mask,
                                      const uint8_t table[BITMAPFILTER_BLEND_TABLE_SIZE]);
// An RGB565 colour from luma and the two colour differences.
uint16_t imlib_yuv_to_rgb(int y, int u, int v);
