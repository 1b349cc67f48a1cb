/*
 * A shader in front of a Palette or ColorConverter that gives each tile of
 * one TileGrid its own colours: per tile, a table turns the bitmap's value
 * into a palette index (starting as identity) or a colour (starting at 0)
 * before the real shader sees it. Values beyond a tile's table pass through
 * unmapped, so no bitmap value reads outside the table.
 */
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "shared-module/displayio/__init__.h"

struct tilepalettemapper_tilepalettemapper_t {
    qx_obj_base_t base;
    qx_obj_t pixel_shader;  // a Palette or a ColorConverter
    qx_obj_t tilegrid;      // None until bound
    uint16_t width_in_tiles;
    uint16_t height_in_tiles;
    uint16_t input_color_count;
    uint32_t** tile_mappings;  // width x height tables, row-major; null until bound
};

extern const qx_obj_type_t tilepalettemapper_tilepalettemapper_type;

void common_hal_tilepalettemapper_tilepalettemapper_construct(tilepalettemapper_tilepalettemapper_t* self,
                                                              qx_obj_t pixel_shader, uint16_t input_color_count);
uint16_t common_hal_tilepalettemapper_tilepalettemapper_get_width(const tilepalettemapper_tilepalettemapper_t* self);
uint16_t common_hal_tilepalettemapper_tilepalettemapper_get_height(const tilepalettemapper_tilepalettemapper_t* self);
qx_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_pixel_shader(
    const tilepalettemapper_tilepalettemapper_t* self);
qx_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_tilegrid(const tilepalettemapper_tilepalettemapper_t* self);
// The tile's table as a tuple of ints.
qx_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_mapping(const tilepalettemapper_tilepalettemapper_t* self,
                                                                    uint16_t x, uint16_t y);
// Replaces the first min(count, input_color_count) entries, checking each in turn.
void common_hal_tilepalettemapper_tilepalettemapper_set_mapping(tilepalettemapper_tilepalettemapper_t* self,
                                                                uint16_t x, uint16_t y, size_t count,
                                                                const qx_obj_t* values);
// Binds the mapper to its one TileGrid ("may only be bound ... once").
void tilepalettemapper_tilepalettemapper_bind(tilepalettemapper_tilepalettemapper_t* self, qx_obj_t tilegrid);
void tilepalettemapper_tilepalettemapper_get_color(tilepalettemapper_tilepalettemapper_t* self,
                                                   const _displayio_colorspace_t* colorspace,
                                                   const displayio_input_pixel_t* input_pixel,
                                                   displayio_output_pixel_t* output_pixel, uint16_t tile_x,
                                                   uint16_t tile_y);
