/*
 * Tables are made when the mapper is bound, sized to its TileGrid; the
 * pointer array is scanned by the collector, the tables (plain numbers) are
 * not.
 */
#include "shared-module/tilepalettemapper/TilePaletteMapper.h"

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-module/displayio/legacy/Palette.h"
#include "shared-module/displayio/legacy/TileGrid.h"
#include "shared-module/displayio/legacy/shader.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Decides how table values are read: as indexes when the wrapped shader is a Palette, as colours
// otherwise. Both the range check in set_mapping and the starting values in bind depend on it.
bool over_palette(const tilepalettemapper_tilepalettemapper_t* self) {
    return qx_obj_is_type(self->pixel_shader, &displayio_palette_type);
}

// Tables lie row by row: in a grid 4 tiles wide, tile (1, 2) uses entry 1 + 2 * 4 = 9. Neither the
// position nor the pointer array is checked here, so callers need a bound mapper and a tile inside
// its grid.
uint32_t* table(const tilepalettemapper_tilepalettemapper_t* self, uint16_t x, uint16_t y) {
    return self->tile_mappings[x + size_t{y} * self->width_in_tiles];
}

// The greatest value a table may hold: a palette index, else an RGB888 colour.
qx_int_t highest_value(const tilepalettemapper_tilepalettemapper_t* self) {
    if (over_palette(self)) {
        // The length is made signed before 1 is taken off, so an empty palette gives -1, a limit
        // no index can meet, and not a huge unsigned number. A palette of 16 colours gives 15.
        return static_cast<qx_int_t>(
                   common_hal_displayio_palette_get_len(
                       static_cast<const displayio_palette_t*>(QX_OBJ_TO_PTR(self->pixel_shader)))) -
               1;
    }
    return 0xFFFFFF;
}

}  // namespace

void common_hal_tilepalettemapper_tilepalettemapper_construct(tilepalettemapper_tilepalettemapper_t* self,
                                                              qx_obj_t pixel_shader, uint16_t input_color_count) {
    self->pixel_shader = pixel_shader;
    self->tilegrid = qx_const_none;
    // Zero sizes keep an unbound mapper usable as a shader: every tile fails the bounds test in
    // get_color, so the null table pointer is not followed and pixels pass through unmapped.
    self->width_in_tiles = 0;
    self->height_in_tiles = 0;
    self->input_color_count = input_color_count;
    self->tile_mappings = nullptr;
}

uint16_t common_hal_tilepalettemapper_tilepalettemapper_get_width(const tilepalettemapper_tilepalettemapper_t* self) {
    return self->width_in_tiles;
}

uint16_t common_hal_tilepalettemapper_tilepalettemapper_get_height(const tilepalettemapper_tilepalettemapper_t* self) {
    return self->height_in_tiles;
}

qx_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_pixel_shader(
    const tilepalettemapper_tilepalettemapper_t* self) {
    return self->pixel_shader;
}

qx_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_tilegrid(
    const tilepalettemapper_tilepalettemapper_t* self) {
    return self->tilegrid;
}

qx_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_mapping(const tilepalettemapper_tilepalettemapper_t* self,
                                                                    uint16_t x, uint16_t y) {
    const uint32_t* t = table(self, x, y);
    // The tuple is made at its final length and then filled in place through the items pointer, so
    // it is a snapshot: later set_mapping calls do not change it.
    qx_obj_t tuple = qx_obj_new_tuple(self->input_color_count, nullptr);
    qx_obj_t* items;
    size_t len;
    qx_obj_tuple_get(tuple, &len, &items);
    for (size_t i = 0; i < len; ++i) {
        items[i] = QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(t[i]));  // at most 0xFFFFFF
    }
    return tuple;
}

void common_hal_tilepalettemapper_tilepalettemapper_set_mapping(tilepalettemapper_tilepalettemapper_t* self,
                                                                uint16_t x, uint16_t y, size_t count,
                                                                const qx_obj_t* values) {
    uint32_t* t = table(self, x, y);
    qx_int_t highest = highest_value(self);
    // A short list leaves the remaining entries as they were. With 4 input colours and 5 values,
    // the fifth is neither stored nor checked.
    size_t n = count < self->input_color_count ? count : self->input_color_count;
    for (size_t i = 0; i < n; ++i) {
        qx_int_t v = qx_arg_validate_type_int(values[i], QX_QSTR_mapping_value);
        // The range test runs on the signed value, so a negative number is refused before the cast
        // could turn it into a large unsigned one.
        t[i] = static_cast<uint32_t>(qx_arg_validate_int_range(v, 0, highest, QX_QSTR_mapping_value));
    }
    // The tile's cells hold the same indexes as before, so the grid has to be told that this tile
    // now looks different.
    displayio_tilegrid_mark_tile_dirty(static_cast<displayio_tilegrid_t*>(QX_OBJ_TO_PTR(self->tilegrid)), x, y);
}

void tilepalettemapper_tilepalettemapper_bind(tilepalettemapper_tilepalettemapper_t* self, qx_obj_t tilegrid) {
    // The tables are sized to one grid and set_mapping marks tiles in that grid alone, so a second
    // grid cannot share them.
    if (self->tilegrid != qx_const_none) {
        qx_raise_RuntimeError(QX_ERROR_TEXT("TilePaletteMapper may only be bound to a TileGrid once"));
    }
    const auto* grid = static_cast<const displayio_tilegrid_t*>(QX_OBJ_TO_PTR(tilegrid));
    // Widening first keeps the product out of int, which two large 16-bit sides could overflow.
    size_t tiles = size_t{grid->width_in_tiles} * grid->height_in_tiles;
    uint32_t** mappings = m_new<uint32_t*>(tiles);
    bool identity = over_palette(self);
    for (size_t i = 0; i < tiles; ++i) {
        mappings[i] = static_cast<uint32_t*>(
            m_malloc_without_collect(m_array_bytes(sizeof(uint32_t), self->input_color_count)));
        for (uint32_t j = 0; j < self->input_color_count; ++j) {
            // With 4 input colours a tile starts as 0, 1, 2, 3 over a palette, and as 0, 0, 0, 0
            // over any other shader.
            mappings[i][j] = identity ? j : 0;
        }
    }
    // The fields are set only once every table exists and is filled; if an allocation raises, the
    // mapper still counts as unbound and get_color keeps passing pixels through.
    self->tile_mappings = mappings;
    self->width_in_tiles = grid->width_in_tiles;
    self->height_in_tiles = grid->height_in_tiles;
    self->tilegrid = tilegrid;
}

// The shader sees the mapped value at the pixel's own position; a tile
// outside the mapper or a value beyond its table reaches it unmapped.
void tilepalettemapper_tilepalettemapper_get_color(tilepalettemapper_tilepalettemapper_t* self,
                                                   const _displayio_colorspace_t* colorspace,
                                                   const displayio_input_pixel_t* input_pixel,
                                                   displayio_output_pixel_t* output_pixel, uint16_t tile_x,
                                                   uint16_t tile_y) {
    // Works on a copy, so the caller's pixel keeps its bitmap value while the position fields
    // carry over to the real shader.
    displayio_input_pixel_t mapped = *input_pixel;
    if (tile_x < self->width_in_tiles && tile_y < self->height_in_tiles &&
        input_pixel->pixel < self->input_color_count) {
        // With the table 3, 2, 1, 0 a pixel value of 1 becomes 2, while a value of 7 fails the
        // test above and stays 7.
        mapped.pixel = table(self, tile_x, tile_y)[input_pixel->pixel];
    }
    displayio_shader_get_color(self->pixel_shader, colorspace, &mapped, output_pixel);
}
