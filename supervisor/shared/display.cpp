/*
 * The console on a display. Every object here is static and constant-
 * initialised, so the console survives the collected heap being reset
 * between programs and never triggers a collection; only the tile storage
 * and an on-disk font come from the port heap, and the tile storage exists
 * exactly while the console runs.
 *
 * The splash group holds, bottom first, the scroll area, the sprite and the
 * status bar. Both text grids share one tile storage: the status bar's row
 * of `columns` entries first, then the scroll area's. Layout is in splash
 * units (display pixels / scale): the status bar is right-aligned with its
 * bottom level with the sprite's, the scroll area sits bottom-right.
 *
 * Sizes that would divide by zero or wrap are mended here: the scale setting
 * is clamped to the scales at which a glyph column and two rows fit (at
 * least 1), and a console of more than 65,535 cells is left off.
 */
#include "supervisor/shared/display.h"

#include <algorithm>
#include <array>
#include <bit>

#include "py/gc.h"
#include "py/objlist.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-bindings/fontio/__init__.h"
#include "shared-bindings/terminalio/__init__.h"
#include "shared-module/displayio/legacy/Bitmap.h"
#include "shared-module/displayio/legacy/Palette.h"
#include "shared-module/displayio/legacy/display_core.h"
#include "shared-module/lvfontio/OnDiskFont.h"
#include "supervisor/port.h"
#include "supervisor/shared/console_font.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/terminal_font.h"

namespace {

// ---- the sprite ----

constexpr uint16_t sprite_size = 12;
// One hex digit per pixel, an index into vemmick_colors; 0 is transparent.
constexpr const char* vemmick_art[sprite_size] = {
    "000111111000", "001222222100", "012222222210", "122332233221", "122342234221", "122222222221",
    "122555555221", "122255552221", "012222222210", "001666666100", "016600006610", "000000000000",
};
// Twelve pixels of four bits are 48 bits, and (48 + 31) / 32 rounds them up to 2 words a row; the
// second word's upper half is padding.
constexpr uint16_t sprite_stride = (sprite_size * 4 + 31) / 32;

// Takes 0-9 and lowercase a-f only; an uppercase letter would fall into the second branch and wrap
// to a huge value.
constexpr uint32_t hex_digit(char c) {
    return c <= '9' ? static_cast<uint32_t>(c - '0') : static_cast<uint32_t>(c - 'a' + 10);
}

// Rows of whole words, two pixels a byte with the first in the high nibble,
// bytes in the processor's (little-endian) order.
constexpr std::array<uint32_t, sprite_stride * sprite_size> sprite_words() {
    std::array<uint32_t, sprite_stride * sprite_size> words{};
    for (uint16_t y = 0; y < sprite_size; ++y) {
        for (uint16_t x = 0; x < sprite_size; ++x) {
            // Pixels 0, 1, 2 and 3 get shifts 4, 0, 12 and 8, and pixel 7 gets 24; pixel 8 starts
            // over at 4 in the row's second word.
            uint32_t shift = (x / 2 % 4) * 8 + (x % 2 == 0 ? 4 : 0);
            words[y * sprite_stride + x / 8] |= hex_digit(vemmick_art[y][x]) << shift;
        }
    }
    return words;
}
static_assert(std::endian::native == std::endian::little, "the sprite's words are built little-endian");

constinit const std::array<uint32_t, sprite_stride * sprite_size> vemmick_pixels = sprite_words();

constinit const displayio_bitmap_t vemmick_bitmap = {
    {&displayio_bitmap_type}, sprite_size, sprite_size, const_cast<uint32_t*>(vemmick_pixels.data()),
    sprite_stride,            4,           1,           1,
    {0, 0, 0, 0, nullptr},    0xF,         true,        false,
};

constexpr _displayio_color_t color(uint32_t rgb888, bool transparent = false) {
    return {rgb888, nullptr, 0, 0, false, transparent};
}

// The entries match the digits 0 to 6 used in vemmick_art, so a new digit there needs a new colour
// here and a larger count in vemmick_palette.
constinit _displayio_color_t vemmick_colors[7] = {
    color(0x000000, true), color(0x1B1B3A), color(0x3FA34D), color(0xFFFFFF),
    color(0x000000),       color(0xC2185B), color(0xF2A541),
};
constinit displayio_palette_t vemmick_palette = {{&displayio_palette_type}, vemmick_colors, 7, true, false};

constinit _displayio_color_t terminal_colors[2] = {color(0x000000), color(0xFFFFFF)};
constinit displayio_palette_t supervisor_terminal_color = {{&displayio_palette_type}, terminal_colors, 2, true, false};

// ---- the text grids' initial values ----

constexpr displayio_tilegrid_t grid(qx_obj_t bitmap, qx_obj_t shader, uint16_t tile_w, uint16_t tile_h,
                                    uint16_t tiles_in_bitmap, bool inline_tiles) {
    displayio_tilegrid_t g{};
    g.base.type = &displayio_tilegrid_type;
    g.bitmap = bitmap;
    g.pixel_shader = shader;
    g.pixel_width = tile_w;
    g.pixel_height = tile_h;
    g.bitmap_width_in_tiles = tiles_in_bitmap;
    g.tiles_in_bitmap = tiles_in_bitmap;
    g.width_in_tiles = 1;
    g.height_in_tiles = 1;
    g.tile_width = tile_w;
    g.tile_height = tile_h;
    g.inline_tiles = inline_tiles;
    // The grids are placed in splash_items at build time and no append ever marks them, so they
    // start out as members of a group.
    g.in_group = true;
    return g;
}

// Placeholder sizes for the built-in font: one cell and no tile storage. place_grid and set_sheet
// replace them at each start of the console.
constexpr displayio_tilegrid_t text_grid() {
    return grid(const_cast<displayio_bitmap_t*>(&supervisor_terminal_font_bitmap), &supervisor_terminal_color, 6, 12,
                95, false);
}

}  // namespace

constinit terminalio_terminal_obj_t supervisor_terminal = {
    {&terminalio_terminal_type}, const_cast<fontio_builtinfont_t*>(&supervisor_terminal_font), 0, 0, nullptr, nullptr,
    0, 0, 0, 0, 0, false,
};
constinit displayio_tilegrid_t supervisor_terminal_scroll_area_text_grid = text_grid();
constinit displayio_tilegrid_t supervisor_terminal_status_bar_text_grid = text_grid();
constinit displayio_tilegrid_t supervisor_vemmick_sprite =
    grid(const_cast<displayio_bitmap_t*>(&vemmick_bitmap), &vemmick_palette, sprite_size, sprite_size, 1, true);

namespace {

constinit qx_obj_t splash_items[3] = {&supervisor_terminal_scroll_area_text_grid, &supervisor_vemmick_sprite,
                                      &supervisor_terminal_status_bar_text_grid};
constinit qx_obj_list_t splash_children = {{&qx_type_list}, 3, 3, splash_items};
constexpr displayio_tilegrid_t* splash_grids[] = {&supervisor_terminal_scroll_area_text_grid, &supervisor_vemmick_sprite,
                                                  &supervisor_terminal_status_bar_text_grid};

}  // namespace

// Starts at scale 2 and read-only; the code below lifts the read-only flag just around its own
// changes.
constinit displayio_group_t tindral_splash = {
    {&displayio_group_type}, &splash_children, {}, {}, 0, 0, 2, false, false, false, false, false, true,
};

namespace {

// ---- console state ----

uint8_t* tilegrid_tiles = nullptr;
// Lives in the port heap and outlasts supervisor_stop_terminal, so the grids can go on using its
// sheet; the next start replaces it through free_font.
lvfontio_ondiskfont_t* lvfont = nullptr;
// True only during the nested start_terminal call that falls back to the built-in font, so a later
// start tries the font file again.
bool skip_lv_font = false;
char custom_font_path[SUPERVISOR_CONSOLE_FONT_PATH_SIZE];

// The transform's steps are 8 bits wide.
constexpr int32_t largest_scale = 127;

// The positions are in splash units and the counts in character cells. cells covers the status row
// too and is kept at 32 bits so that an oversized console can be detected before it is narrowed.
struct layout_t {
    uint16_t scale;
    uint16_t columns;
    uint16_t rows;
    uint16_t status_tiles;
    int16_t status_x;
    int16_t status_y;
    int16_t scroll_x;
    int16_t scroll_y;
    uint32_t cells;
};

// The glyph size must not be zero, since both dimensions divide here and in console_layout.
uint16_t console_scale(uint16_t width_px, uint16_t height_px, uint16_t gw, uint16_t gh) {
    // Without a setting, up to 120 glyph columns stay at scale 1: with 6-pixel glyphs, 480 pixels
    // give 80 columns and scale 1, 800 give 133 and scale 2.
    int32_t scale = width_px / gw <= 120 ? 1 : 2;
    int32_t setting = 0;
    if (settings_get_int("ZINNWORTH_TERMINAL_SCALE", &setting) == SETTINGS_OK) {
        scale = setting;
    }
    // On a 128x64 display with 6x12 glyphs the limits are 21, 2 and 127, so a setting of 5 becomes
    // 2. The outer max keeps the clamp's upper bound from dropping below its lower one on a tiny
    // display.
    int32_t most = std::max<int32_t>(1, std::min<int32_t>({width_px / gw, height_px / (2 * gh), largest_scale}));
    return static_cast<uint16_t>(std::clamp<int32_t>(scale, 1, most));
}

// For 320x240 and 6x12 glyphs: scale 1, 53 columns, 20 rows, 1060 cells. The status bar gets (320
// - 13) / 6 = 51 tiles at x 14, y 0; the scroll area has 19 rows at x 2, y 12.
layout_t console_layout(uint16_t width_px, uint16_t height_px, uint16_t gw, uint16_t gh) {
    layout_t l{};
    l.scale = console_scale(width_px, height_px, gw, gh);
    uint32_t columns = std::max<uint32_t>(1, width_px / (l.scale * gw));
    // One row goes to the status bar, so at least two are kept to leave the scroll area a row of
    // its own, even if that makes scroll_y negative.
    uint32_t rows = std::max<uint32_t>(2, height_px / (l.scale * gh));
    l.columns = static_cast<uint16_t>(columns);
    l.rows = static_cast<uint16_t>(rows);
    // Both factors are at most 65,535, so the product fits in 32 bits.
    l.cells = columns * rows;
    int32_t sw = width_px / l.scale;
    int32_t sh = height_px / l.scale;
    // Leaves the sprite's width plus one unit of gap at the left of the status bar; when nothing
    // remains the bar gets no tiles.
    int32_t room = sw - (sprite_size + 1);
    l.status_tiles = static_cast<uint16_t>(room > 0 ? std::min<int32_t>(room / gw, l.columns) : 0);
    l.status_x = static_cast<int16_t>(sw - l.status_tiles * gw);
    // Glyphs taller than the sprite give a negative y: a height of 16 gives -4, which puts the
    // bar's top four rows above the display's edge.
    l.status_y = static_cast<int16_t>(sprite_size - gh);
    l.scroll_x = static_cast<int16_t>(sw - static_cast<int32_t>(columns * gw));
    l.scroll_y = static_cast<int16_t>(sh - static_cast<int32_t>((rows - 1) * gh));
    return l;
}

void splash_set_scale(uint16_t scale) {
    tindral_splash.readonly = false;
    common_hal_displayio_group_set_scale(&tindral_splash, scale);
    tindral_splash.readonly = true;
}

void place_grid(displayio_tilegrid_t* g, uint16_t columns, uint16_t rows, uint16_t gw, uint16_t gh, int16_t x,
                int16_t y, uint8_t* tiles) {
    displayio_tilegrid_set_cells(g, columns, rows, gw, gh);
    // An earlier run may have left the grid scrolled, so the new one starts again at the first
    // cell.
    g->top_left_x = 0;
    g->top_left_y = 0;
    g->tiles = tiles;
    g->inline_tiles = false;
    common_hal_displayio_tilegrid_set_x(g, x);
    common_hal_displayio_tilegrid_set_y(g, y);
    // The cell size and position have just changed, so a grid that already has a parent transform
    // must work out its place on the display again.
    if (g->absolute_transform != nullptr) {
        displayio_tilegrid_update_transform(g, g->absolute_transform);
    }
    g->full_change = true;
}

// The sheet is treated as a single row of glyphs, which is why the width in tiles and the total
// are the same number.
void set_sheet(displayio_tilegrid_t* g, displayio_bitmap_t* sheet, uint16_t tiles_in_sheet) {
    g->bitmap_width_in_tiles = tiles_in_sheet;
    g->tiles_in_bitmap = tiles_in_sheet;
    common_hal_displayio_tilegrid_set_bitmap(g, sheet);
}

void free_font() {
    if (lvfont == nullptr) {
        return;
    }
    common_hal_lvfontio_ondiskfont_deinit(lvfont);
    port_free(lvfont);
    lvfont = nullptr;
}

// The console's font built for the path with a cache slot per cell; false
// (nothing kept) when it cannot be had.
bool build_font(uint32_t cells) {
    auto* font = static_cast<lvfontio_ondiskfont_t*>(port_malloc(sizeof(lvfontio_ondiskfont_t), false));
    if (font == nullptr) {
        return false;
    }
    font->base.type = &lvfontio_ondiskfont_type;
    // The cast loses nothing, as start_terminal has already turned away more than 65,535 cells.
    common_hal_lvfontio_ondiskfont_construct(font, custom_font_path, static_cast<uint16_t>(cells), false);
    // A failed construction shows as a deinited object, so only the memory of the object itself is
    // left to give back.
    if (common_hal_lvfontio_ondiskfont_deinited(font)) {
        port_free(font);
        return false;
    }
    lvfont = font;
    return true;
}

displayio_bitmap_t* console_sheet() {
    return lvfont != nullptr ? common_hal_lvfontio_ondiskfont_get_bitmap(lvfont)
                             : const_cast<displayio_bitmap_t*>(&supervisor_terminal_font_bitmap);
}

// Both grids point into the one allocation, the scroll area partway through it, so it is freed
// once and every pointer to it is cleared, the terminal's links to the grids included.
void release_tiles() {
    port_free(tilegrid_tiles);
    tilegrid_tiles = nullptr;
    supervisor_terminal_scroll_area_text_grid.tiles = nullptr;
    supervisor_terminal_status_bar_text_grid.tiles = nullptr;
    supervisor_terminal.scroll_area = nullptr;
    supervisor_terminal.status_bar = nullptr;
}

// Chooses the font, lays out the console, then builds font, tiles and terminal in that order, each
// needing the one before. An early return leaves tilegrid_tiles null, which the rest of the code
// reads as not started.
void start_terminal(uint16_t width_px, uint16_t height_px) {
    uint16_t gw = 0;
    uint16_t gh = 0;
    bool font_file = !skip_lv_font && supervisor_console_font_choose(custom_font_path, &gw, &gh);
    if (!font_file) {
        gw = supervisor_terminal_font.width;
        gh = supervisor_terminal_font.height;
    }
    layout_t l = console_layout(width_px, height_px, gw, gh);
    // Tested before anything is changed, so the scale and any font from an earlier run stay as
    // they were.
    if (l.cells > UINT16_MAX) {
        return;
    }
    splash_set_scale(l.scale);
    // The old font goes before the new one is built, so the port heap need not hold both.
    free_font();
    // The built-in font may have another glyph size, so the whole layout is redone. The nested
    // call cannot come back here, because skip_lv_font makes font_file false.
    if (font_file && !build_font(l.cells)) {
        skip_lv_font = true;
        start_terminal(width_px, height_px);
        skip_lv_font = false;
        return;
    }
    qx_obj_t font = lvfont != nullptr ? static_cast<qx_obj_t>(lvfont)
                                      : const_cast<fontio_builtinfont_t*>(&supervisor_terminal_font);
    displayio_bitmap_t* sheet = console_sheet();
    auto tiles_in_sheet = static_cast<uint16_t>(sheet->width / gw);
    release_tiles();
    // A tile index above 255 does not fit in a byte. The built-in sheet's 95 glyphs need one byte
    // per cell; a sheet of 256 or more takes two.
    size_t entry = tiles_in_sheet > 255 ? 2 : 1;
    tilegrid_tiles = static_cast<uint8_t*>(port_malloc(l.cells * entry, false));
    if (tilegrid_tiles == nullptr) {
        return;
    }
    displayio_tilegrid_t* status = &supervisor_terminal_status_bar_text_grid;
    displayio_tilegrid_t* scroll = &supervisor_terminal_scroll_area_text_grid;
    place_grid(status, l.status_tiles, 1, gw, gh, l.status_x, l.status_y, tilegrid_tiles);
    // The scroll area starts after a full row of columns entries, not after status_tiles. With 53
    // columns and 20 rows that is entry 53, and its 19 rows end exactly at entry 1060.
    place_grid(scroll, l.columns, static_cast<uint16_t>(l.rows - 1), gw, gh, l.scroll_x, l.scroll_y,
               tilegrid_tiles + l.columns * entry);
    set_sheet(status, sheet, tiles_in_sheet);
    set_sheet(scroll, sheet, tiles_in_sheet);
    // Comes last, when both grids have their final size, storage and sheet.
    common_hal_terminalio_terminal_construct(&supervisor_terminal, scroll, font, status);
}

// A program may have given the layers its own bitmaps or palettes; they go with its heap.
void restore_layers() {
    supervisor_vemmick_sprite.bitmap = const_cast<displayio_bitmap_t*>(&vemmick_bitmap);
    supervisor_vemmick_sprite.pixel_shader = &vemmick_palette;
    for (displayio_tilegrid_t* g : {&supervisor_terminal_scroll_area_text_grid, &supervisor_terminal_status_bar_text_grid}) {
        common_hal_displayio_tilegrid_set_bitmap(g, console_sheet());
        common_hal_displayio_tilegrid_set_pixel_shader(g, &supervisor_terminal_color);
    }
}

}  // namespace

// A running console keeps its layout even if other dimensions are passed; supervisor_stop_terminal
// must come first to change them.
void supervisor_start_terminal(uint16_t width_px, uint16_t height_px) {
    if (tilegrid_tiles != nullptr) {
        return;
    }
    start_terminal(width_px, height_px);
}

void supervisor_stop_terminal() {
    if (tilegrid_tiles != nullptr) {
        release_tiles();
    }
}

bool supervisor_terminal_started() {
    return tilegrid_tiles != nullptr;
}

// Text written while the console is not running is dropped.
void supervisor_terminal_write(const char* text, uint32_t len) {
    if (supervisor_terminal_started()) {
        (void)common_hal_terminalio_terminal_write(&supervisor_terminal, reinterpret_cast<const uint8_t*>(text), len);
    }
}

// The grids are static, so a collection would not find what they refer to by itself; a bitmap or
// palette that a program assigned to a layer is kept alive here.
void supervisor_splash_collect_ptrs() {
    for (const displayio_tilegrid_t* g : splash_grids) {
        gc_collect_ptr(g->bitmap);
        gc_collect_ptr(g->pixel_shader);
    }
}

// The layers are restored even when the splash is already showing or cannot be shown.
bool supervisor_show_splash(displayio_display_core_t* core) {
    restore_layers();
    if (core->current_group == &tindral_splash) {
        return true;
    }
    // Not this display's current group yet in use elsewhere, so it cannot become the root here.
    if (tindral_splash.in_group) {
        return false;
    }
    // Puts the splash back at the origin, which the layout's positions assume.
    tindral_splash.readonly = false;
    common_hal_displayio_group_set_x(&tindral_splash, 0);
    common_hal_displayio_group_set_y(&tindral_splash, 0);
    tindral_splash.readonly = true;
    return displayio_display_core_set_root_group(core, &tindral_splash);
}
