/*
 * lvfontio.OnDiskFont: a bitmap font in LVGL's binary format, read from a
 * FAT volume on demand, with a cache of drawn glyphs in one Bitmap. The cache
 * is a row of equal cells, one per slot; a glyph wider than a cell (full
 * width) takes two neighbouring slots. Renderers ask for a code point's
 * slot, draw from its cell and release it when the character leaves them;
 * slots nobody references are reused. The file stays open for the font's
 * life, so it works outside a running program too (the console's font lives
 * on the port heap).
 *
 * The file is untrusted: every table it names must lie inside it, and what
 * this reader cannot draw (compressed bitmaps, fractional advances, subpixel
 * rendering, depths outside 1..8) makes the font invalid at construction.
 */
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "shared-module/displayio/legacy/Bitmap.h"
#include "supervisor/shared/filesystem.h"

struct lvfontio_header_t {
    uint16_t font_size;
    uint16_t ascent;
    uint16_t default_advance_width;  // after construction: the cell width
    uint8_t index_to_loc_format;     // 1: 32-bit glyph offsets, else 16-bit
    uint8_t bits_per_pixel;
    uint8_t glyph_bbox_xy_bits;
    uint8_t glyph_bbox_wh_bits;
    uint8_t glyph_advance_bits;
    uint8_t glyph_header_bits;
    uint8_t glyph_header_bytes;
};

struct lvfontio_cmap_range_t {
    uint32_t range_start;
    uint32_t range_end;  // exclusive
    uint16_t glyph_offset;
    uint8_t format_type;
    uint16_t entries_count;
    uint32_t data_offset;  // from the file's start
};

struct lvfontio_ondiskfont_t {
    qx_obj_base_t base;
    displayio_bitmap_t* bitmap;
    const char* file_path;  // read only while constructing
    uint32_t* codepoints;   // per slot; LVFONTIO_SLOT_UNUSED = never used
    uint16_t* reference_counts;
    uint16_t max_glyphs;
    bool use_gc_allocator;
    uint8_t half_width_px;
    supervisor_vfs_file_t file;
    bool file_is_open;  // false: deinitialised
    lvfontio_header_t header;
    lvfontio_cmap_range_t* cmap_ranges;
    uint16_t cmap_range_count;
    uint32_t loca_table_offset;
    uint32_t glyf_table_offset;
    uint32_t glyf_table_end;
    uint32_t max_cid;
};

constexpr uint32_t LVFONTIO_SLOT_UNUSED = 0xFFFFFFFF;

extern const qx_obj_type_t lvfontio_ondiskfont_type;

// With the collected heap a failure raises; with the port heap it leaves the font deinitialised.
void common_hal_lvfontio_ondiskfont_construct(lvfontio_ondiskfont_t* self, const char* file_path,
                                              uint16_t max_glyphs, bool use_gc_allocator);
void common_hal_lvfontio_ondiskfont_deinit(lvfontio_ondiskfont_t* self);
bool common_hal_lvfontio_ondiskfont_deinited(const lvfontio_ondiskfont_t* self);
// The glyph's slot with one reference taken (two slots when full width), or -1.
int32_t common_hal_lvfontio_ondiskfont_cache_glyph(lvfontio_ondiskfont_t* self, uint32_t codepoint,
                                                   bool* is_full_width);
void common_hal_lvfontio_ondiskfont_release_glyph(lvfontio_ondiskfont_t* self, uint32_t slot);
// Takes back a reference just released on a slot that still holds a glyph
// (a renderer whose cell keeps showing it after all).
void lvfontio_ondiskfont_retain_glyph(lvfontio_ondiskfont_t* self, uint32_t slot);
void common_hal_lvfontio_ondiskfont_get_dimensions(const lvfontio_ondiskfont_t* self, uint16_t* width,
                                                   uint16_t* height);
displayio_bitmap_t* common_hal_lvfontio_ondiskfont_get_bitmap(const lvfontio_ondiskfont_t* self);
qx_obj_t common_hal_lvfontio_ondiskfont_get_bounding_box(const lvfontio_ondiskfont_t* self);
