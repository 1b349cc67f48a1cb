/*
 * The layer that draws bitmaps: a grid of cells, each the index of a tile cut
 * from a source bitmap, every source value passing through a pixel shader.
 * The grid scrolls cyclically (top_left), can be flipped and transposed, and
 * is placed through its parent group's absolute transform. It tracks the
 * buffer rectangle it occupies now (current), the one drawn at the last
 * refresh (previous; x1 == x2 when nothing is on screen) and the cells that
 * changed (dirty, in grid pixels until reported). Indexes are 8 bits while
 * the bitmap has fewer than 256 tiles, else 16; when they fit into the tiles
 * pointer's own bytes they are kept there.
 */
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "shared-module/displayio/__init__.h"
#include "shared-module/displayio/area.h"

struct displayio_tilegrid_t {
    qx_obj_base_t base;
    qx_obj_t bitmap;
    qx_obj_t pixel_shader;
    int16_t x;
    int16_t y;
    uint16_t pixel_width;
    uint16_t pixel_height;
    uint16_t bitmap_width_in_tiles;
    uint16_t tiles_in_bitmap;
    uint16_t width_in_tiles;
    uint16_t height_in_tiles;
    uint16_t tile_width;
    uint16_t tile_height;
    uint16_t top_left_x;
    uint16_t top_left_y;
    uint8_t* tiles;
    const displayio_buffer_transform_t* absolute_transform;
    displayio_area_t dirty_area;
    displayio_area_t previous_area;
    displayio_area_t current_area;
    bool partial_change : 1;
    bool full_change : 1;
    bool moved : 1;
    bool inline_tiles : 1;
    bool in_group : 1;
    bool flip_x : 1;
    bool flip_y : 1;
    bool transpose_xy : 1;
    bool hidden : 1;
    bool hidden_by_parent : 1;
    bool rendered_hidden : 1;
};

void common_hal_displayio_tilegrid_construct(displayio_tilegrid_t* self, qx_obj_t bitmap,
                                             uint16_t bitmap_width_in_tiles, uint16_t bitmap_height_in_tiles,
                                             qx_obj_t pixel_shader, uint16_t width, uint16_t height,
                                             uint16_t tile_width, uint16_t tile_height, int16_t x, int16_t y,
                                             uint16_t default_tile);
// The grid's cell counts and sizes (its pixel size follows); the caller sees to the tile storage.
void displayio_tilegrid_set_cells(displayio_tilegrid_t* self, uint16_t width, uint16_t height, uint16_t tile_width,
                                  uint16_t tile_height);
uint16_t common_hal_displayio_tilegrid_get_tile(const displayio_tilegrid_t* self, uint16_t x, uint16_t y);
void common_hal_displayio_tilegrid_set_tile(displayio_tilegrid_t* self, uint16_t x, uint16_t y, uint16_t index);
void displayio_tilegrid_mark_tile_dirty(displayio_tilegrid_t* self, uint16_t x, uint16_t y);
void common_hal_displayio_tilegrid_set_top_left(displayio_tilegrid_t* self, uint16_t x, uint16_t y);
void common_hal_displayio_tilegrid_set_x(displayio_tilegrid_t* self, int16_t x);
void common_hal_displayio_tilegrid_set_y(displayio_tilegrid_t* self, int16_t y);
bool common_hal_displayio_tilegrid_get_hidden(const displayio_tilegrid_t* self);
bool common_hal_displayio_tilegrid_get_flip_x(const displayio_tilegrid_t* self);
bool common_hal_displayio_tilegrid_get_flip_y(const displayio_tilegrid_t* self);
bool common_hal_displayio_tilegrid_get_transpose_xy(const displayio_tilegrid_t* self);
void common_hal_displayio_tilegrid_set_flip_x(displayio_tilegrid_t* self, bool on);
void common_hal_displayio_tilegrid_set_flip_y(displayio_tilegrid_t* self, bool on);
void common_hal_displayio_tilegrid_set_transpose_xy(displayio_tilegrid_t* self, bool on);
void common_hal_displayio_tilegrid_set_hidden(displayio_tilegrid_t* self, bool on);
void displayio_tilegrid_set_hidden_by_parent(displayio_tilegrid_t* self, bool on);
void common_hal_displayio_tilegrid_set_bitmap(displayio_tilegrid_t* self, qx_obj_t bitmap);
void common_hal_displayio_tilegrid_set_pixel_shader(displayio_tilegrid_t* self, qx_obj_t pixel_shader);
// Attaches the parent's absolute transform, or detaches with null.
void displayio_tilegrid_update_transform(displayio_tilegrid_t* self, const displayio_buffer_transform_t* transform);
bool common_hal_displayio_tilegrid_contains(const displayio_tilegrid_t* self, uint16_t x, uint16_t y);
// Copies the area drawn at the last refresh; false when nothing is on screen.
bool displayio_tilegrid_get_previous_area(const displayio_tilegrid_t* self, displayio_area_t* area);
bool displayio_tilegrid_get_rendered_hidden(const displayio_tilegrid_t* self);
// Prepends this grid's refresh areas to tail and answers the new head.
displayio_area_t* displayio_tilegrid_get_refresh_areas(displayio_tilegrid_t* self, displayio_area_t* tail);
// Draws the grid's part of one buffer chunk (row-major over area) where mask
// has no bit yet; true when it covered the whole chunk opaquely.
bool displayio_tilegrid_fill_area(displayio_tilegrid_t* self, const _displayio_colorspace_t* colorspace,
                                  const displayio_area_t* area, uint32_t* mask, uint32_t* buffer);
void displayio_tilegrid_finish_refresh(displayio_tilegrid_t* self);
