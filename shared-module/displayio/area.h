/*
 * Rectangles in the display buffer's coordinates and the placement of a layer
 * in that buffer. Areas are half-open ([x1, x2) by [y1, y2)); an area is empty
 * when either pair is equal, so producers canonicalise before testing. The
 * next link lets owners chain their own areas into one refresh list without
 * allocating. All arithmetic is 16-bit, as the buffer's coordinates are.
 */
#pragma once

#include <cstdint>

struct displayio_area_t {
    int16_t x1;
    int16_t y1;
    int16_t x2;
    int16_t y2;
    const displayio_area_t* next;
};

// A layer coordinate (u, v) lands at (x + dx*u, y + dy*v), or with transpose_xy
// at (x + dx*v, y + dy*u); scale 0 means the layer is on no display.
struct displayio_buffer_transform_t {
    uint16_t x;
    uint16_t y;
    int8_t dx;
    int8_t dy;
    uint8_t scale;
    uint16_t width;
    uint16_t height;
    bool mirror_x;
    bool mirror_y;
    bool transpose_xy;
};

extern const displayio_buffer_transform_t null_transform;

void displayio_area_copy(const displayio_area_t* src, displayio_area_t* dst);
void displayio_area_shift(displayio_area_t* area, int16_t dx, int16_t dy);
// The intersection; when it is empty the answer is false and overlap's y may be untouched.
bool displayio_area_compute_overlap(const displayio_area_t* a, const displayio_area_t* b, displayio_area_t* overlap);
bool displayio_area_empty(const displayio_area_t* a);
void displayio_area_canon(displayio_area_t* a);
void displayio_area_union(const displayio_area_t* a, const displayio_area_t* b, displayio_area_t* u);
uint16_t displayio_area_width(const displayio_area_t* a);
uint16_t displayio_area_height(const displayio_area_t* a);
uint32_t displayio_area_size(const displayio_area_t* a);
bool displayio_area_equal(const displayio_area_t* a, const displayio_area_t* b);
// Re-expresses original, a part of whole, after whole is mirrored and/or transposed in place.
void displayio_area_transform_within(bool mirror_x, bool mirror_y, bool transpose_xy, const displayio_area_t* original,
                                     const displayio_area_t* whole, displayio_area_t* transformed);
