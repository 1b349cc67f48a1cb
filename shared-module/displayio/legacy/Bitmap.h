/*
 * The image store: unsigned values packed into rows of whole 32-bit words, so
 * refresh code can copy 16-bit rows directly. Below 8 bits a byte holds
 * 8 / depth values with the first in its most significant bits; from 8 bits up
 * values are the row's bytes, halfwords or words in processor order. The dirty
 * area is in bitmap coordinates and is clean when empty in x. Read-only
 * bitmaps (constant fonts and sprites) refuse writes and are never dirty.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "shared-module/displayio/area.h"

struct displayio_bitmap_t {
    qx_obj_base_t base;
    uint16_t width;
    uint16_t height;
    uint32_t* data;  // null once deinitialised
    uint16_t stride;  // words per row
    uint8_t bits_per_value;
    uint8_t x_shift;  // log2 of values per byte below 8 bits, else 0
    size_t x_mask;
    displayio_area_t dirty_area;
    uint16_t bitmask;
    bool read_only;
    bool data_alloc;
};

// A null data allocates zeroed storage; the whole bitmap starts dirty.
void common_hal_displayio_bitmap_construct_from_buffer(displayio_bitmap_t* self, uint32_t width, uint32_t height,
                                                       uint32_t bits_per_value, uint32_t* data, bool read_only);
void common_hal_displayio_bitmap_construct(displayio_bitmap_t* self, uint32_t width, uint32_t height,
                                           uint32_t bits_per_value);
void common_hal_displayio_bitmap_deinit(displayio_bitmap_t* self);
bool common_hal_displayio_bitmap_deinited(const displayio_bitmap_t* self);
uint16_t common_hal_displayio_bitmap_get_width(const displayio_bitmap_t* self);
uint16_t common_hal_displayio_bitmap_get_height(const displayio_bitmap_t* self);
uint32_t common_hal_displayio_bitmap_get_bits_per_value(const displayio_bitmap_t* self);
// 0 outside the bitmap.
uint32_t common_hal_displayio_bitmap_get_pixel(const displayio_bitmap_t* self, int16_t x, int16_t y);
// Stores without marking dirty; outside the bitmap it does nothing.
void displayio_bitmap_write_pixel(displayio_bitmap_t* self, int16_t x, int16_t y, uint32_t value);
void common_hal_displayio_bitmap_set_pixel(displayio_bitmap_t* self, int16_t x, int16_t y, uint32_t value);
void displayio_bitmap_set_dirty(displayio_bitmap_t* self, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void displayio_bitmap_set_dirty_area(displayio_bitmap_t* self, const displayio_area_t* area);
void common_hal_displayio_bitmap_fill(displayio_bitmap_t* self, uint32_t value);
// The dirty area linked in front of tail when there is one, else tail.
displayio_area_t* displayio_bitmap_get_refresh_areas(displayio_bitmap_t* self, displayio_area_t* tail);
void displayio_bitmap_finish_refresh(displayio_bitmap_t* self);
// The buffer protocol: 0 when a buffer is offered.
int common_hal_displayio_bitmap_get_buffer(displayio_bitmap_t* self, qx_buffer_info_t* bufinfo, qx_uint_t flags);
