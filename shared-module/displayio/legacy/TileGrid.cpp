/*
 * Keeps a grid's cell indexes and placement, works out which buffer rectangles need redrawing, and
 * draws the grid into buffer chunks. Setters store a value and raise one of three flags:
 * partial_change, full_change or moved. During a refresh, displayio_tilegrid_get_refresh_areas
 * turns those flags into a list of areas, displayio_tilegrid_fill_area shades the pixels of each
 * chunk, and displayio_tilegrid_finish_refresh clears the flags and records what is now on screen.
 * The calls belong in that order, because reporting converts the dirty rectangle in place. Layers
 * share a mask, so pixels set by an earlier one are left alone.
 */
#include "shared-module/displayio/legacy/TileGrid.h"

#include <algorithm>
#include <cstring>

#include "py/misc.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-module/displayio/legacy/Bitmap.h"
#include "shared-module/displayio/legacy/ColorConverter.h"
#include "shared-module/displayio/legacy/OnDiskBitmap.h"
#include "shared-module/displayio/legacy/Palette.h"
#include "shared-module/displayio/legacy/shader.h"
#include "shared-module/tilepalettemapper/TilePaletteMapper.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// A grid that is not attached to a group falls back to null_transform, so the geometry code needs
// no null checks of its own.
const displayio_buffer_transform_t* transform_of(const displayio_tilegrid_t* self) {
    return self->absolute_transform != nullptr ? self->absolute_transform : &null_transform;
}

// The entry width follows from tiles_in_bitmap, so that count must be final before alloc_tiles
// runs and must not cross 256 while entries are stored.
bool wide_tiles(const displayio_tilegrid_t* self) {
    return self->tiles_in_bitmap >= 256;
}

// With inline_tiles set, the pointer field holds index bytes rather than an address, so the
// storage has to be reached through here and self->tiles never dereferenced directly.
uint8_t* tile_bytes(displayio_tilegrid_t* self) {
    return self->inline_tiles ? reinterpret_cast<uint8_t*>(&self->tiles) : self->tiles;
}

const uint8_t* tile_bytes(const displayio_tilegrid_t* self) {
    return self->inline_tiles ? reinterpret_cast<const uint8_t*>(&self->tiles) : self->tiles;
}

uint16_t entry(const displayio_tilegrid_t* self, size_t i) {
    const uint8_t* t = tile_bytes(self);
    if (!wide_tiles(self)) {
        return t[i];
    }
    // Wide entries are copied bytewise because the storage is typed as bytes; entry i starts at
    // byte 2 * i.
    uint16_t v;
    memcpy(&v, t + 2 * i, sizeof v);
    return v;
}

void store_entry(displayio_tilegrid_t* self, size_t i, uint16_t index) {
    uint8_t* t = tile_bytes(self);
    if (wide_tiles(self)) {
        memcpy(t + 2 * i, &index, sizeof index);
    } else {
        t[i] = static_cast<uint8_t>(index);
    }
}

// Inline entries may all be zero, which makes the pointer field look null, so the flag has to be
// tested first.
bool has_tiles(const displayio_tilegrid_t* self) {
    return self->inline_tiles || self->tiles != nullptr;
}

// An empty previous area stands for "nothing drawn yet" or "already erased"; both make the next
// visible refresh draw the whole grid.
bool on_screen(const displayio_tilegrid_t* self) {
    return self->previous_area.x1 != self->previous_area.x2;
}

int16_t s16(int v) {
    return static_cast<int16_t>(v);
}

// The buffer span origin + step * (pos + [lo, hi)), in ascending order.
void span(int origin, int step, int pos, int lo, int hi, int16_t* out_lo, int16_t* out_hi) {
    // A negative step reverses the ends, hence the min and max below. With origin 100, step -1,
    // pos 10 and [0, 16) the ends are 90 and 74, giving the half-open span [74, 90).
    int16_t a = s16(origin + step * (pos + lo));
    int16_t b = s16(origin + step * (pos + hi));
    *out_lo = std::min(a, b);
    *out_hi = std::max(a, b);
}

// Recomputes the one side of current_area that depends on self->x. Under a transposing transform
// the grid's x runs along buffer y, so y1 and y2 change instead. The grid's own transpose swaps
// which pixel size lies along x.
void update_current_x(displayio_tilegrid_t* self) {
    const displayio_buffer_transform_t* t = transform_of(self);
    int extent = self->transpose_xy ? self->pixel_height : self->pixel_width;
    if (t->transpose_xy) {
        span(t->y, t->dy, self->x, 0, extent, &self->current_area.y1, &self->current_area.y2);
    } else {
        span(t->x, t->dx, self->x, 0, extent, &self->current_area.x1, &self->current_area.x2);
    }
}

// The counterpart for self->y. Each of the two functions writes a different side of current_area,
// so both must run when the transform or the transpose changes.
void update_current_y(displayio_tilegrid_t* self) {
    const displayio_buffer_transform_t* t = transform_of(self);
    int extent = self->transpose_xy ? self->pixel_width : self->pixel_height;
    if (t->transpose_xy) {
        span(t->x, t->dx, self->y, 0, extent, &self->current_area.x1, &self->current_area.x2);
    } else {
        span(t->y, t->dy, self->y, 0, extent, &self->current_area.y1, &self->current_area.y2);
    }
}

// Allocates the index storage, or keeps it in the pointer's own bytes.
void alloc_tiles(displayio_tilegrid_t* self, uint16_t default_tile) {
    // Counted in 64 bits because two 16-bit sizes and the 2-byte entry can exceed 32 bits: 65535 *
    // 65535 * 2 is about 8.6 billion.
    uint64_t count = uint64_t{self->width_in_tiles} * self->height_in_tiles;
    uint64_t bytes = count * (wide_tiles(self) ? 2 : 1);
    // With 4-byte pointers, a 2 by 2 grid of 8-bit indexes takes 4 bytes and stays inline, while
    // 16-bit indexes take 8 bytes and need an allocation.
    self->inline_tiles = bytes <= sizeof(self->tiles);
    // Cleared before allocating, so that if the allocation raises, the grid reads as having no
    // tiles instead of holding a stale pointer.
    self->tiles = nullptr;
    if (!self->inline_tiles) {
        // Checked before the cast to size_t, which would otherwise shorten the count and allocate
        // too little for the loop below.
        if (bytes > SIZE_MAX) {
            m_malloc_fail(SIZE_MAX);
        }
        self->tiles = static_cast<uint8_t*>(m_malloc_without_collect(static_cast<size_t>(bytes)));
    }
    for (size_t i = 0; i < count; ++i) {
        store_entry(self, i, default_tile);
    }
}

// Grid pixels [lo, hi) with the grid flipped along that axis over extent.
void flip(int16_t* lo, int16_t* hi, uint16_t extent) {
    // The new low end comes from the old high end, so it is held in a local until *hi has been
    // rewritten. With extent 32, [0, 8) becomes [24, 32).
    int16_t a = s16(extent - *hi);
    *hi = s16(extent - *lo);
    *lo = a;
}

// The dirty rectangle, in grid pixels, as buffer coordinates.
void dirty_to_buffer(displayio_tilegrid_t* self) {
    const displayio_buffer_transform_t* t = transform_of(self);
    displayio_area_t d = self->dirty_area;
    if (self->flip_x) {
        flip(&d.x1, &d.x2, self->pixel_width);
    }
    if (self->flip_y) {
        flip(&d.y1, &d.y2, self->pixel_height);
    }
    int ox = t->transpose_xy ? self->y : self->x;
    int oy = t->transpose_xy ? self->x : self->y;
    // When exactly one of transform and grid is transposed, grid columns run down the buffer, so
    // the x and y ranges trade places. Two transposes cancel out.
    bool same = t->transpose_xy == self->transpose_xy;
    int16_t col_lo = same ? d.x1 : d.y1;
    int16_t col_hi = same ? d.x2 : d.y2;
    int16_t row_lo = same ? d.y1 : d.x1;
    int16_t row_hi = same ? d.y2 : d.x2;
    span(t->x, t->dx, ox, col_lo, col_hi, &self->dirty_area.x1, &self->dirty_area.x2);
    span(t->y, t->dy, oy, row_lo, row_hi, &self->dirty_area.y1, &self->dirty_area.y2);
}

// Chooses between one rectangle around the old and new positions and two separate ones. At one
// buffer pixel per grid pixel, a 10 by 10 grid moved right by 5 has a union of 15 * 10 = 150,
// within the limit of 200, and is reported as one area. Moved by 20, the union is 300, so the old
// and new areas are reported separately. Both choices cover the old position, which has to be
// redrawn too.
displayio_area_t* moved_areas(displayio_tilegrid_t* self, displayio_area_t* tail) {
    displayio_area_union(&self->previous_area, &self->current_area, &self->dirty_area);
    uint32_t own = uint32_t{self->pixel_width} * self->pixel_height;
    if (displayio_area_size(&self->dirty_area) <= 2 * own) {
        // The link is set after the union has written dirty_area.
        self->dirty_area.next = tail;
        return &self->dirty_area;
    }
    self->previous_area.next = tail;
    self->current_area.next = &self->previous_area;
    return &self->current_area;
}

// Marks the grid changed by what its source bitmap and shader report.
void note_source_changes(displayio_tilegrid_t* self) {
    if (qx_obj_is_type(self->bitmap, &displayio_bitmap_type)) {
        auto* bitmap = static_cast<displayio_bitmap_t*>(QX_OBJ_TO_PTR(self->bitmap));
        if (displayio_bitmap_get_refresh_areas(bitmap, nullptr) != nullptr) {
            // With a single tile, the bitmap's changed rectangle can be used as grid pixels. With
            // more tiles, a changed tile may appear in several cells, so the whole grid is
            // redrawn.
            if (self->tiles_in_bitmap == 1) {
                displayio_area_t changed = bitmap->dirty_area;
                // dirty_area holds a meaningful rectangle only while partial_change is set;
                // without the flag its old contents must be overwritten, not merged.
                if (self->partial_change) {
                    displayio_area_union(&self->dirty_area, &changed, &self->dirty_area);
                } else {
                    displayio_area_copy(&changed, &self->dirty_area);
                }
                self->partial_change = true;
            } else {
                self->full_change = true;
            }
        }
    }
    // A palette change can alter the colour of pixels anywhere in the grid, so no smaller area is
    // worked out.
    if (qx_obj_is_type(self->pixel_shader, &displayio_palette_type) &&
        displayio_palette_needs_refresh(static_cast<displayio_palette_t*>(QX_OBJ_TO_PTR(self->pixel_shader)))) {
        self->full_change = true;
    }
}

uint32_t source_value(const displayio_tilegrid_t* self, uint16_t sx, uint16_t sy) {
    auto x = static_cast<int16_t>(sx);
    auto y = static_cast<int16_t>(sy);
    if (qx_obj_is_type(self->bitmap, &displayio_ondiskbitmap_type)) {
        return common_hal_displayio_ondiskbitmap_get_pixel(
            static_cast<displayio_ondiskbitmap_t*>(QX_OBJ_TO_PTR(self->bitmap)), x, y);
    }
    // A source that is neither an on-disk bitmap nor a Bitmap reads as value 0 everywhere, and
    // that value still goes through the shader.
    if (!qx_obj_is_type(self->bitmap, &displayio_bitmap_type)) {
        return 0;
    }
    return common_hal_displayio_bitmap_get_pixel(static_cast<const displayio_bitmap_t*>(QX_OBJ_TO_PTR(self->bitmap)),
                                                 x, y);
}

// Showing again redraws the whole grid; either way the next refresh decides anew.
void hidden_changed(displayio_tilegrid_t* self, bool on) {
    self->rendered_hidden = false;
    if (!on) {
        self->full_change = true;
    }
}

// Stores a new position and marks the grid as moved; an unchanged value costs no redraw. Without a
// transform the area is left as it is, because displayio_tilegrid_update_transform recomputes both
// axes on attaching.
void move(displayio_tilegrid_t* self, int16_t* coordinate, int16_t to, void (*update)(displayio_tilegrid_t*)) {
    if (*coordinate == to) {
        return;
    }
    *coordinate = to;
    self->moved = true;
    if (self->absolute_transform != nullptr) {
        update(self);
    }
}

// How to walk back from a buffer pixel to a grid pixel: the mirrors apply along the buffer's axes,
// and cross then swaps the two coordinates. locate depends on that order.
struct orientation_t {
    bool mirror_x;
    bool mirror_y;
    bool cross;
};

orientation_t orientation_of(const displayio_tilegrid_t* self) {
    const displayio_buffer_transform_t* t = transform_of(self);
    bool same = t->transpose_xy == self->transpose_xy;
    // The grid's flips are named for its own axes, so when those are crossed with the buffer's,
    // flip_x acts along buffer y.
    bool fx = same ? self->flip_x : self->flip_y;
    bool fy = same ? self->flip_y : self->flip_x;
    // A flip and a negative step each reverse the axis, so together they cancel out; the
    // inequality is true for exactly one of them.
    return {fx != (t->dx < 0), fy != (t->dy < 0), !same};
}

// The 16-bit cases whose pixels need no general shader call (scale 1, a Bitmap source).
enum fast_kind_t : uint8_t { FAST_NONE, FAST_PALETTE, FAST_RGB565 };

// Classifies once per fill, so the pixel loop does not repeat the tests. Dithering rules out a
// fast case, since it makes the output depend on more than the source value. The casts are valid
// only after the matching type check, and fast_shade and copy_block rely on the result to cast
// without checking again.
fast_kind_t fast_kind_of(const displayio_tilegrid_t* self, const _displayio_colorspace_t* colorspace) {
    if (colorspace->depth != 16 || transform_of(self)->scale != 1 ||
        !qx_obj_is_type(self->bitmap, &displayio_bitmap_type)) {
        return FAST_NONE;
    }
    uint8_t bits = static_cast<const displayio_bitmap_t*>(QX_OBJ_TO_PTR(self->bitmap))->bits_per_value;
    if (qx_obj_is_type(self->pixel_shader, &displayio_palette_type)) {
        auto* palette = static_cast<const displayio_palette_t*>(QX_OBJ_TO_PTR(self->pixel_shader));
        return !palette->dither && (bits == 8 || bits == 16) ? FAST_PALETTE : FAST_NONE;
    }
    if (qx_obj_is_type(self->pixel_shader, &displayio_colorconverter_type)) {
        auto* cc = static_cast<const displayio_colorconverter_t*>(QX_OBJ_TO_PTR(self->pixel_shader));
        bool rgb565 = cc->input_colorspace == DISPLAYIO_COLORSPACE_RGB565 ||
                      cc->input_colorspace == DISPLAYIO_COLORSPACE_RGB565_SWAPPED;
        return !cc->dither && rgb565 && bits == 16 ? FAST_RGB565 : FAST_NONE;
    }
    return FAST_NONE;
}

// What stays constant during one fill, plus covered, which starts as "the grid spans the chunk"
// and drops to false at the first transparent pixel.
struct fill_t {
    displayio_tilegrid_t* self;
    const _displayio_colorspace_t* colorspace;
    const displayio_area_t* area;
    uint32_t* mask;
    uint32_t* buffer;
    orientation_t o;
    uint32_t scale;
    fast_kind_t fast;
    bool covered;
};

struct located_t {
    uint32_t lx, ly;  // grid-local position
    uint16_t index;
    uint16_t sx, sy;  // source position
    uint32_t in_tile_x;
    uint16_t col, row;  // the grid cell
};

// Maps a buffer pixel inside current_area back to its cell and source pixel. Take scale 2, 8-pixel
// tiles, 4 cells across, top_left_x 2 and lx 50: u is 25, the cell is (2 + 25 / 8) % 4 = 1, and
// in_tile_x is 25 % 8 = 1. If that cell holds index 5 and the bitmap is 4 tiles wide, sx is (5 %
// 4) * 8 + 1 = 9. The grid must have at least one column and one row, which the caller checks.
located_t locate(const fill_t* f, int bx, int by) {
    const displayio_tilegrid_t* self = f->self;
    int rx = bx - self->current_area.x1;
    int ry = by - self->current_area.y1;
    // Mirroring counts from the far edge, with -1 because the area is half-open: in a width of 10,
    // offset 0 becomes 9.
    rx = f->o.mirror_x ? displayio_area_width(&self->current_area) - 1 - rx : rx;
    ry = f->o.mirror_y ? displayio_area_height(&self->current_area) - 1 - ry : ry;
    located_t at;
    at.lx = static_cast<uint32_t>(f->o.cross ? ry : rx);
    at.ly = static_cast<uint32_t>(f->o.cross ? rx : ry);
    uint32_t u = at.lx / f->scale;
    uint32_t v = at.ly / f->scale;
    uint32_t c = (self->top_left_x + u / self->tile_width) % self->width_in_tiles;
    uint32_t r = (self->top_left_y + v / self->tile_height) % self->height_in_tiles;
    at.index = entry(self, r * self->width_in_tiles + c);
    at.col = static_cast<uint16_t>(c);
    at.row = static_cast<uint16_t>(r);
    at.in_tile_x = u % self->tile_width;
    at.sx = static_cast<uint16_t>((at.index % self->bitmap_width_in_tiles) * self->tile_width + at.in_tile_x);
    at.sy = static_cast<uint16_t>((at.index / self->bitmap_width_in_tiles) * self->tile_height + v % self->tile_height);
    return at;
}

bool rgb565_swaps(const fill_t* f) {
    auto* cc = static_cast<const displayio_colorconverter_t*>(QX_OBJ_TO_PTR(f->self->pixel_shader));
    // Swapped input and a byte-reversed output each call for one swap, and two swaps undo each
    // other, so bytes are exchanged only when one of the conditions holds alone.
    return f->colorspace->reverse_bytes_in_word != (cc->input_colorspace == DISPLAYIO_COLORSPACE_RGB565_SWAPPED);
}

uint16_t swapped16(uint32_t v, bool swap) {
    return static_cast<uint16_t>(swap ? ((v & 0xff) << 8) | ((v >> 8) & 0xff) : v);
}

// The fast cases' shading: the same answer as the shaders, without their calls.
void fast_shade(const fill_t* f, uint32_t value, const displayio_input_pixel_t* in, displayio_output_pixel_t* out) {
    if (f->fast == FAST_RGB565) {
        auto* cc = static_cast<const displayio_colorconverter_t*>(QX_OBJ_TO_PTR(f->self->pixel_shader));
        out->opaque = value != cc->transparent_color;
        out->pixel = swapped16(value, rgb565_swaps(f));
        return;
    }
    auto* palette = static_cast<displayio_palette_t*>(QX_OBJ_TO_PTR(f->self->pixel_shader));
    // Values beyond the palette's end count as transparent; testing this first also keeps the
    // index into colors in range.
    if (value >= palette->color_count || palette->colors[value].transparent) {
        out->opaque = false;
        return;
    }
    const _displayio_color_t& c = palette->colors[value];
    // A cached colour is valid only for the colorspace it was computed for, so a miss goes through
    // the regular lookup. On a hit only the pixel is written, because the caller has already set
    // opaque to true.
    if (displayio_colorspace_cache_hit(c.cached_colorspace, c.cached_colorspace_grayscale_bit,
                                       c.cached_colorspace_grayscale, f->colorspace)) {
        out->pixel = c.cached_color;
        return;
    }
    displayio_palette_get_color(palette, f->colorspace, in, out);
}

// A tile palette mapper also needs the pixel's grid cell.
void shade(const fill_t* f, const located_t& at, const displayio_input_pixel_t* in, displayio_output_pixel_t* out) {
    qx_obj_t shader = f->self->pixel_shader;
    if (qx_obj_is_type(shader, &tilepalettemapper_tilepalettemapper_type)) {
        tilepalettemapper_tilepalettemapper_get_color(
            static_cast<tilepalettemapper_tilepalettemapper_t*>(QX_OBJ_TO_PTR(shader)), f->colorspace, in, out, at.col,
            at.row);
        return;
    }
    displayio_shader_get_color(shader, f->colorspace, in, out);
}

// Shades one pixel whose mask bit is still clear, k being its row-major position in the chunk.
// Shaders get both positions: x and y within the scaled grid, tile_x and tile_y within the source.
void fill_pixel(fill_t* f, int bx, int by, uint32_t k) {
    located_t at = locate(f, bx, by);
    displayio_input_pixel_t in = {};
    in.pixel = source_value(f->self, at.sx, at.sy);
    in.x = static_cast<uint16_t>(at.lx);
    in.y = static_cast<uint16_t>(at.ly);
    in.tile = static_cast<uint8_t>(at.index);
    in.tile_x = at.sx;
    in.tile_y = at.sy;
    displayio_output_pixel_t out = {0, true};
    if (f->fast == FAST_NONE) {
        shade(f, at, &in, &out);
    } else {
        fast_shade(f, in.pixel, &in, &out);
    }
    // The mask bit stays clear, so a lower layer can still draw here, and the chunk can no longer
    // be reported as covered.
    if (!out.opaque) {
        f->covered = false;
        return;
    }
    // One bit per pixel in 32-bit words: k = 37 sets bit 5 of word 1.
    f->mask[k >> 5] |= 1u << (k & 31);
    displayio_store_pixel(f->colorspace, f->area, k, out.pixel, f->buffer);
}

// 32 pixels straight from one bitmap row when they run left to right inside
// one tile row and nothing of this mask word is drawn yet.
bool copy_block(fill_t* f, int bx, int by, uint32_t k) {
    // Mirroring in y does not matter, since a block stays within one buffer row. Reading right to
    // left or down a column does, as the source pixels would no longer be consecutive. The whole
    // mask word must be clear because it is written as a unit.
    if (f->fast != FAST_RGB565 || f->o.cross || f->o.mirror_x || f->mask[k >> 5] != 0) {
        return false;
    }
    auto* cc = static_cast<const displayio_colorconverter_t*>(QX_OBJ_TO_PTR(f->self->pixel_shader));
    auto* bitmap = static_cast<const displayio_bitmap_t*>(QX_OBJ_TO_PTR(f->self->bitmap));
    located_t at = locate(f, bx, by);
    // A transparent colour within 16 bits could match some pixel, and then each would need its own
    // test. The other conditions keep all 32 pixels inside one tile and inside the bitmap; when
    // one fails, the caller goes on pixel by pixel.
    if (cc->transparent_color <= 0xffff || at.in_tile_x + 32 > f->self->tile_width || at.sy >= bitmap->height ||
        at.sx + 32u > bitmap->width) {
        return false;
    }
    const auto* row = reinterpret_cast<const uint16_t*>(bitmap->data + size_t{at.sy} * bitmap->stride) + at.sx;
    auto* out = reinterpret_cast<uint16_t*>(f->buffer) + k;
    bool swap = rgb565_swaps(f);
    for (int i = 0; i < 32; ++i) {
        out[i] = swapped16(row[i], swap);
    }
    f->mask[k >> 5] = 0xffffffffu;
    return true;
}

// A tile palette mapper takes its size from the one grid it serves.
void bind_mapper(displayio_tilegrid_t* self, qx_obj_t pixel_shader) {
    if (qx_obj_is_type(pixel_shader, &tilepalettemapper_tilepalettemapper_type)) {
        tilepalettemapper_tilepalettemapper_bind(
            static_cast<tilepalettemapper_tilepalettemapper_t*>(QX_OBJ_TO_PTR(pixel_shader)), self);
    }
}

}  // namespace

// Sets sizes only: stored entries, current_area and the change flags stay as they were. The pixel
// sizes are kept in 16 bits.
void displayio_tilegrid_set_cells(displayio_tilegrid_t* self, uint16_t width, uint16_t height, uint16_t tile_width,
                                  uint16_t tile_height) {
    self->width_in_tiles = width;
    self->height_in_tiles = height;
    self->tile_width = tile_width;
    self->tile_height = tile_height;
    self->pixel_width = static_cast<uint16_t>(width * tile_width);
    self->pixel_height = static_cast<uint16_t>(height * tile_height);
}

void common_hal_displayio_tilegrid_construct(displayio_tilegrid_t* self, qx_obj_t bitmap,
                                             uint16_t bitmap_width_in_tiles, uint16_t bitmap_height_in_tiles,
                                             qx_obj_t pixel_shader, uint16_t width, uint16_t height,
                                             uint16_t tile_width, uint16_t tile_height, int16_t x, int16_t y,
                                             uint16_t default_tile) {
    self->bitmap = bitmap;
    self->pixel_shader = pixel_shader;
    self->bitmap_width_in_tiles = bitmap_width_in_tiles;
    // Indexes are at most 16 bits: a bitmap of more tiles offers the first 65535.
    self->tiles_in_bitmap = static_cast<uint16_t>(
        std::min<uint32_t>(uint32_t{bitmap_width_in_tiles} * bitmap_height_in_tiles, UINT16_MAX));
    // The cell counts and tiles_in_bitmap must be in place before alloc_tiles, which derives the
    // storage size from them, and the pixel sizes before the current area is computed.
    displayio_tilegrid_set_cells(self, width, height, tile_width, tile_height);
    self->x = x;
    self->y = y;
    self->top_left_x = 0;
    self->top_left_y = 0;
    self->absolute_transform = nullptr;
    self->partial_change = false;
    self->full_change = false;
    self->moved = false;
    self->in_group = false;
    self->flip_x = false;
    self->flip_y = false;
    self->transpose_xy = false;
    self->hidden = false;
    self->hidden_by_parent = false;
    self->rendered_hidden = false;
    self->dirty_area = {};
    // Equal x1 and x2 mean nothing is on screen, so the first refresh draws the full area.
    self->previous_area = {-1, -1, -1, -1, nullptr};
    self->current_area = {};
    alloc_tiles(self, default_tile);
    update_current_x(self);
    update_current_y(self);
    // Comes last because the mapper is handed this grid, whose sizes are set by now.
    bind_mapper(self, pixel_shader);
}

uint16_t common_hal_displayio_tilegrid_get_tile(const displayio_tilegrid_t* self, uint16_t x, uint16_t y) {
    if (!has_tiles(self)) {
        return 0;
    }
    return entry(self, size_t{y} * self->width_in_tiles + x);
}

// Stores the index and marks only that cell for redraw. x and y count cells in storage, not on
// screen, and must lie inside the grid; only the index is checked here.
void common_hal_displayio_tilegrid_set_tile(displayio_tilegrid_t* self, uint16_t x, uint16_t y, uint16_t index) {
    if (index >= self->tiles_in_bitmap) {
        qx_raise_ValueError(QX_ERROR_TEXT("Tile index out of bounds"));
    }
    // The console's grids have no storage while the console is stopped.
    if (!has_tiles(self)) {
        return;
    }
    store_entry(self, size_t{y} * self->width_in_tiles + x, index);
    displayio_tilegrid_mark_tile_dirty(self, x, y);
}

void displayio_tilegrid_mark_tile_dirty(displayio_tilegrid_t* self, uint16_t x, uint16_t y) {
    // Finds where the cell appears after scrolling, the reverse of the lookup in locate. C++
    // remainders keep the sign, so negative ones are lifted by one grid size: with 5 columns,
    // top_left_x 3 and x 1, -2 % 5 is -2, which becomes column 3.
    int cx = (x - self->top_left_x) % self->width_in_tiles;
    int cy = (y - self->top_left_y) % self->height_in_tiles;
    cx = static_cast<uint16_t>(cx < 0 ? cx + self->width_in_tiles : cx);
    cy = static_cast<uint16_t>(cy < 0 ? cy + self->height_in_tiles : cy);
    displayio_area_t cell = {s16(cx * self->tile_width), s16(cy * self->tile_height),
                             s16((cx + 1) * self->tile_width), s16((cy + 1) * self->tile_height), nullptr};
    if (self->partial_change) {
        displayio_area_union(&self->dirty_area, &cell, &self->dirty_area);
    } else {
        displayio_area_copy(&cell, &self->dirty_area);
    }
    self->partial_change = true;
}

// Scrolling changes which cell appears where but not the rectangle occupied, so a full redraw is
// enough and no area is recomputed.
void common_hal_displayio_tilegrid_set_top_left(displayio_tilegrid_t* self, uint16_t x, uint16_t y) {
    self->top_left_x = x;
    self->top_left_y = y;
    self->full_change = true;
}

void common_hal_displayio_tilegrid_set_x(displayio_tilegrid_t* self, int16_t x) {
    move(self, &self->x, x, update_current_x);
}

void common_hal_displayio_tilegrid_set_y(displayio_tilegrid_t* self, int16_t y) {
    move(self, &self->y, y, update_current_y);
}

bool common_hal_displayio_tilegrid_get_hidden(const displayio_tilegrid_t* self) {
    return self->hidden;
}

bool common_hal_displayio_tilegrid_get_flip_x(const displayio_tilegrid_t* self) {
    return self->flip_x;
}

bool common_hal_displayio_tilegrid_get_flip_y(const displayio_tilegrid_t* self) {
    return self->flip_y;
}

bool common_hal_displayio_tilegrid_get_transpose_xy(const displayio_tilegrid_t* self) {
    return self->transpose_xy;
}

void common_hal_displayio_tilegrid_set_flip_x(displayio_tilegrid_t* self, bool on) {
    // The flag is only ever added to here: flipping twice before a refresh still leaves the redraw
    // pending.
    self->full_change = self->full_change || self->flip_x != on;
    self->flip_x = on;
}

void common_hal_displayio_tilegrid_set_flip_y(displayio_tilegrid_t* self, bool on) {
    self->full_change = self->full_change || self->flip_y != on;
    self->flip_y = on;
}

void common_hal_displayio_tilegrid_set_transpose_xy(displayio_tilegrid_t* self, bool on) {
    if (self->transpose_xy == on) {
        return;
    }
    self->transpose_xy = on;
    // A square grid covers the same rectangle either way, so only its contents change. Otherwise
    // width and height trade places, and the old rectangle has to be refreshed along with the new
    // one.
    if (self->pixel_width == self->pixel_height) {
        self->full_change = true;
        return;
    }
    update_current_x(self);
    update_current_y(self);
    self->moved = true;
}

void common_hal_displayio_tilegrid_set_hidden(displayio_tilegrid_t* self, bool on) {
    self->hidden = on;
    hidden_changed(self, on);
}

void displayio_tilegrid_set_hidden_by_parent(displayio_tilegrid_t* self, bool on) {
    self->hidden_by_parent = on;
    hidden_changed(self, on);
}

// The tile counts from construction stay in force: the new bitmap is cut up the same way, and
// stored indexes keep their meaning and width.
void common_hal_displayio_tilegrid_set_bitmap(displayio_tilegrid_t* self, qx_obj_t bitmap) {
    self->bitmap = bitmap;
    self->full_change = true;
}

void common_hal_displayio_tilegrid_set_pixel_shader(displayio_tilegrid_t* self, qx_obj_t pixel_shader) {
    // Binding comes before the assignment, so if it raises, the grid keeps its previous shader.
    bind_mapper(self, pixel_shader);
    self->pixel_shader = pixel_shader;
    self->full_change = true;
}

// The pointer itself is kept, so the transform must outlive the attachment. After changing its
// values, the owner has to call this again, because current_area is computed here and not at draw
// time.
void displayio_tilegrid_update_transform(displayio_tilegrid_t* self, const displayio_buffer_transform_t* transform) {
    self->in_group = transform != nullptr;
    self->absolute_transform = transform;
    if (transform != nullptr) {
        self->moved = true;
        update_current_x(self);
        update_current_y(self);
    }
}

bool common_hal_displayio_tilegrid_contains(const displayio_tilegrid_t* self, uint16_t x, uint16_t y) {
    uint16_t left = static_cast<uint16_t>(self->x);
    uint16_t top = static_cast<uint16_t>(self->y);
    uint16_t right = static_cast<uint16_t>(left + self->width_in_tiles * self->tile_width);
    uint16_t bottom = static_cast<uint16_t>(top + self->height_in_tiles * self->tile_height);
    return x >= left && x < right && y >= top && y < bottom;
}

bool displayio_tilegrid_get_previous_area(const displayio_tilegrid_t* self, displayio_area_t* area) {
    if (!on_screen(self)) {
        return false;
    }
    displayio_area_copy(&self->previous_area, area);
    return true;
}

bool displayio_tilegrid_get_rendered_hidden(const displayio_tilegrid_t* self) {
    return self->rendered_hidden;
}

// The nodes it links are the grid's own area fields, so the list needs no allocation, but it is
// valid only until those fields change. The order of the tests matters: hiding outranks everything
// else, and a move already redraws the whole grid, so source changes need no look then.
displayio_area_t* displayio_tilegrid_get_refresh_areas(displayio_tilegrid_t* self, displayio_area_t* tail) {
    if (self->hidden || self->hidden_by_parent) {
        self->rendered_hidden = true;
        if (!on_screen(self)) {
            return tail;
        }
        self->previous_area.next = tail;  // the erase
        return &self->previous_area;
    }
    if (self->moved && on_screen(self)) {
        return moved_areas(self, tail);
    }
    note_source_changes(self);
    if (self->full_change || !on_screen(self)) {
        self->current_area.next = tail;
        return &self->current_area;
    }
    if (!self->partial_change) {
        return tail;
    }
    dirty_to_buffer(self);
    self->dirty_area.next = tail;
    return &self->dirty_area;
}

bool displayio_tilegrid_fill_area(displayio_tilegrid_t* self, const _displayio_colorspace_t* colorspace,
                                  const displayio_area_t* area, uint32_t* mask, uint32_t* buffer) {
    displayio_area_t overlap;
    if (!has_tiles(self) || self->hidden || self->hidden_by_parent || self->width_in_tiles == 0 ||
        self->height_in_tiles == 0 || !displayio_area_compute_overlap(area, &self->current_area, &overlap)) {
        return false;
    }
    fill_t f = {self, colorspace, area, mask, buffer, orientation_of(self),
                std::max<uint32_t>(transform_of(self)->scale, 1), fast_kind_of(self, colorspace), true};
    // Partial overlap already rules out full coverage; drawing can only turn the answer from true
    // to false.
    f.covered = displayio_area_equal(&overlap, area);
    for (int by = overlap.y1; by < overlap.y2; ++by) {
        for (int bx = overlap.x1; bx < overlap.x2; ++bx) {
            // Position in the chunk, not in the overlap: for an area 20 wide starting at (10, 5),
            // pixel (12, 6) gives 1 * 20 + 2 = 22.
            uint32_t k = static_cast<uint32_t>(by - area->y1) * displayio_area_width(area) +
                         static_cast<uint32_t>(bx - area->x1);
            // A block must start on a mask word boundary and fit in the rest of the row. The
            // loop's own increment adds the last of the 32 steps.
            if (k % 32 == 0 && overlap.x2 - bx >= 32 && copy_block(&f, bx, by, k)) {
                bx += 31;
                continue;
            }
            if (!(mask[k >> 5] & (1u << (k & 31)))) {  // else a higher layer drew it
                fill_pixel(&f, bx, by, k);
            }
        }
    }
    return f.covered;
}

// Runs once the reported areas have been drawn. Clearing the flags earlier would lose changes not
// yet on screen.
void displayio_tilegrid_finish_refresh(displayio_tilegrid_t* self) {
    bool hidden = self->hidden || self->hidden_by_parent;
    if (on_screen(self) && hidden) {
        self->previous_area.x2 = self->previous_area.x1;  // the erase has been drawn
    } else if (self->moved || !on_screen(self)) {
        // From here on this is the rectangle to redraw when the grid moves or is hidden.
        displayio_area_copy(&self->current_area, &self->previous_area);
    }
    self->partial_change = false;
    self->full_change = false;
    self->moved = false;
    // The palette and the bitmap keep change state of their own, which is closed here too, after
    // note_source_changes has read it.
    if (qx_obj_is_type(self->pixel_shader, &displayio_palette_type)) {
        displayio_palette_finish_refresh(static_cast<displayio_palette_t*>(QX_OBJ_TO_PTR(self->pixel_shader)));
    }
    if (qx_obj_is_type(self->bitmap, &displayio_bitmap_type)) {
        displayio_bitmap_finish_refresh(static_cast<displayio_bitmap_t*>(QX_OBJ_TO_PTR(self->bitmap)));
    }
}
