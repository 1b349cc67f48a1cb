// TileGrid without a display: index storage, refresh areas as a grid moves,
// changes and hides, and the pixels fill_area writes into a buffer chunk
// under flips, scrolling, scale, mirroring and transposition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "py/obj.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-module/displayio/legacy/Bitmap.h"
#include "shared-module/displayio/legacy/ColorConverter.h"
#include "shared-module/displayio/legacy/Palette.h"
#include "shared-module/displayio/legacy/TileGrid.h"
#include "tests/unit/displayio/fixture.h"
#include "tests/unit/support/raised.h"

namespace {

using TileGridTest = LayerFixture;

// The chunk as 32-bit values, -1 where nothing was drawn.
std::vector<long> fill(displayio_tilegrid_t* g, const displayio_area_t& chunk, bool* covered = nullptr) {
    // A depth of 32 gives each pixel a whole buffer word, and the grids passed here have no
    // shader, so out holds the bitmap's own values and can be compared with them directly.
    _displayio_colorspace_t cs = {};
    cs.depth = 32;
    size_t n = displayio_area_size(&chunk);
    // Both vectors start zeroed, and a clear mask bit means the pixel is still undrawn. The mask
    // has one bit per pixel rounded up to whole words, so 3 pixels take 1 word and 33 take 2.
    std::vector<uint32_t> buffer(n), mask((n + 31) / 32);
    bool all = displayio_tilegrid_fill_area(g, &cs, &chunk, mask.data(), buffer.data());
    if (covered != nullptr) {
        *covered = all;
    }
    std::vector<long> out(n);
    for (size_t k = 0; k < n; ++k) {
        // Pixel k has its mask bit in word k >> 5 at bit k & 31, so pixel 37 is bit 5 of word 1.
        // The mask has to be consulted because a buffer value of 0 may be a drawn pixel of value 0
        // as well as an untouched one.
        out[k] = (mask[k >> 5] >> (k & 31)) & 1 ? static_cast<long>(buffer[k]) : -1;
    }
    return out;
}

// Indices sit inside the grid object while they fit in four bytes. Up to 256 tiles need one byte
// per cell, so 4 cells are inline and 6 are not; a 300-tile bitmap needs two bytes, so 2 cells are
// inline and 3 are not.
TEST_F(TileGridTest, IndexStorageInlineAndWide) {
    raised_t r = catch_raise([&] {
        displayio_bitmap_t* four = bitmap(4, 1, 1);
        EXPECT_TRUE(grid(four, 1, 1, 2, 2)->inline_tiles);
        displayio_tilegrid_t* six = grid(four, 1, 1, 3, 2);
        EXPECT_FALSE(six->inline_tiles);
        EXPECT_NE(six->tiles, nullptr);
        displayio_bitmap_t* many = numbered(300, 1);
        EXPECT_TRUE(grid(many, 1, 1, 2, 1)->inline_tiles);
        displayio_tilegrid_t* wide = grid(many, 1, 1, 3, 1);
        EXPECT_FALSE(wide->inline_tiles);
        // 260 does not fit in a byte and would come back as 4 if it were cut to one, so this shows
        // that both the setter and the getter use the two-byte layout.
        common_hal_displayio_tilegrid_set_tile(wide, 2, 0, 260);
        EXPECT_EQ(common_hal_displayio_tilegrid_get_tile(wide, 2, 0), 260);
        // The full index picks the source: tile 260 of a 300-tile strip is column 260.
        EXPECT_EQ(fill(wide, A(0, 0, 3, 1)), (std::vector<long>{0, 0, 260}));
    });
    EXPECT_EQ(r.type, nullptr) << r.message;
    // The grid is built outside the first lambda because the checks below catch their own
    // exceptions, and the ASSERT stops the test before a null g could be used. A strip of 4 tiles
    // has indices 0 to 3, so 4 is the first one refused.
    displayio_tilegrid_t* g = nullptr;
    raised_t made = catch_raise([&] { g = grid(bitmap(4, 1, 1), 1, 1, 2, 1); });
    ASSERT_EQ(made.type, nullptr);
    EXPECT_RAISES(common_hal_displayio_tilegrid_set_tile(g, 0, 0, 4), qx_type_ValueError, "Tile index out of bounds");
    // Two-byte entries for 65535 x 65535 cells: more bytes than the machine word holds.
    EXPECT_RAISES(grid(numbered(300, 1), 1, 1, 65535, 65535), qx_type_MemoryError,
                  "memory allocation failed, allocating 4294967295 bytes");
}

// Each step follows the same cycle: change something, read the refresh areas, then finish the
// refresh so that the next step starts from a grid with nothing pending. Leaving out a finish
// would mix one step's areas into the next.
TEST_F(TileGridTest, RefreshAreasAsTheGridMovesChangesAndHides) {
    raised_t r = catch_raise([&] {
        displayio_bitmap_t* one = numbered(10, 10);
        displayio_tilegrid_t* g = grid(one, 10, 10, 1, 1);
        displayio_tilegrid_update_transform(g, &null_transform);
        EXPECT_EQ(areas(displayio_tilegrid_get_refresh_areas(g, nullptr)),
                  (std::vector<std::vector<int>>{{0, 0, 10, 10}}));  // never drawn: all of it
        // Finishing the refresh makes the current position the previous one. Until that happens,
        // asking for the areas again would still report the whole grid.
        displayio_tilegrid_finish_refresh(g);
        EXPECT_TRUE(areas(displayio_tilegrid_get_refresh_areas(g, nullptr)).empty());

        // The old place spans x 0 to 10 and the new one 1 to 11. They overlap almost entirely, so
        // one area from 0 to 11 covers both the erasing and the redrawing.
        common_hal_displayio_tilegrid_set_x(g, 1);
        EXPECT_EQ(areas(displayio_tilegrid_get_refresh_areas(g, nullptr)),
                  (std::vector<std::vector<int>>{{0, 0, 11, 10}}));
        displayio_tilegrid_finish_refresh(g);
        // Between x 1 to 11 and x 50 to 60 there is a wide gap, so two areas come back, the new
        // place first and the old one second.
        common_hal_displayio_tilegrid_set_x(g, 50);
        EXPECT_EQ(areas(displayio_tilegrid_get_refresh_areas(g, nullptr)),
                  (std::vector<std::vector<int>>{{50, 0, 60, 10}, {1, 0, 11, 10}}));
        displayio_tilegrid_finish_refresh(g);

        // One pixel of a one-tile bitmap, through a scaled and mirrored transform.
        displayio_buffer_transform_t t = {100, 20, -2, 2, 2, 0, 0, false, false, false};
        // A new transform moves the whole grid on the buffer. That redraw is read and finished
        // here so that the pixel change below is the only thing left to report.
        displayio_tilegrid_update_transform(g, &t);
        (void)displayio_tilegrid_get_refresh_areas(g, nullptr);
        displayio_tilegrid_finish_refresh(g);
        common_hal_displayio_bitmap_set_pixel(one, 3, 4, 7);
        // x: 100 - 2 * (50 + [3, 4)) = (-8, -6]; y: 20 + 2 * (0 + [4, 5)) = [28, 30).
        EXPECT_EQ(areas(displayio_tilegrid_get_refresh_areas(g, nullptr)),
                  (std::vector<std::vector<int>>{{-8, 28, -6, 30}}));
        // Finishing the grid's refresh also settles the change in its bitmap, otherwise the pixel
        // would be reported again by the next line.
        displayio_tilegrid_finish_refresh(g);
        EXPECT_TRUE(areas(displayio_tilegrid_get_refresh_areas(g, nullptr)).empty());

        // Hiding a drawn grid still yields one area, since its old pixels must be erased. Once
        // that refresh is finished the grid counts as rendered hidden and has no previous area, so
        // nothing is left to erase.
        common_hal_displayio_tilegrid_set_hidden(g, true);
        auto erase = areas(displayio_tilegrid_get_refresh_areas(g, nullptr));
        ASSERT_EQ(erase.size(), 1u);
        displayio_tilegrid_finish_refresh(g);
        EXPECT_TRUE(areas(displayio_tilegrid_get_refresh_areas(g, nullptr)).empty());
        EXPECT_TRUE(displayio_tilegrid_get_rendered_hidden(g));
        displayio_area_t prev;
        EXPECT_FALSE(displayio_tilegrid_get_previous_area(g, &prev));

        // A pixel of a multi-tile bitmap: the whole grid.
        displayio_bitmap_t* sheet = numbered(4, 2);
        // The sheet holds two 2 x 2 tiles and both cells start with tile 0. One tile may appear in
        // several cells, which is why a changed pixel here refreshes the full 4 x 2 grid instead
        // of a single spot.
        displayio_tilegrid_t* h = grid(sheet, 2, 2, 2, 1);
        displayio_tilegrid_update_transform(h, &null_transform);
        (void)displayio_tilegrid_get_refresh_areas(h, nullptr);
        displayio_tilegrid_finish_refresh(h);
        common_hal_displayio_bitmap_set_pixel(sheet, 0, 0, 1);
        EXPECT_EQ(areas(displayio_tilegrid_get_refresh_areas(h, nullptr)),
                  (std::vector<std::vector<int>>{{0, 0, 4, 2}}));
        displayio_tilegrid_finish_refresh(h);
        // The cell already holds 0, so writing an index marks its cell even when the value stays
        // the same.
        common_hal_displayio_tilegrid_set_tile(h, 1, 0, 0);  // a cell: that cell only
        EXPECT_EQ(areas(displayio_tilegrid_get_refresh_areas(h, nullptr)),
                  (std::vector<std::vector<int>>{{2, 0, 4, 2}}));
    });
    EXPECT_EQ(r.type, nullptr) << r.message;
}

TEST_F(TileGridTest, FillUnderFlipsScrollingAndTransforms) {
    raised_t r = catch_raise([&] {
        displayio_bitmap_t* strip = numbered(16, 1);
        displayio_tilegrid_t* g = grid(strip, 16, 1, 1, 1);
        // The strip's values equal their columns, so with the flip the leftmost buffer pixel must
        // read 15 and the rightmost 0.
        common_hal_displayio_tilegrid_set_flip_x(g, true);
        std::vector<long> row = fill(g, A(0, 0, 16, 1));
        EXPECT_EQ(row.front(), 15);
        EXPECT_EQ(row.back(), 0);

        // Scrolling: with top_left (1, 0) column 1 shows at the left, column 0 at the right.
        displayio_bitmap_t* tiles = numbered(3, 1);
        displayio_tilegrid_t* s = grid(tiles, 1, 1, 3, 1);
        // Each cell gets the tile of its own column, so the values read back below name the cells
        // in the order they appear.
        for (uint16_t i = 0; i < 3; ++i) {
            common_hal_displayio_tilegrid_set_tile(s, i, 0, i);
        }
        common_hal_displayio_tilegrid_set_top_left(s, 1, 0);
        EXPECT_EQ(fill(s, A(0, 0, 3, 1)), (std::vector<long>{1, 2, 0}));

        // Scale 2, mirrored in y, transposed: layer x runs down the buffer's rows.
        displayio_bitmap_t* img = numbered(3, 2);
        displayio_tilegrid_t* t = grid(img, 3, 2, 1, 1);
        displayio_buffer_transform_t tr = {0, 5, 2, -2, 2, 0, 0, false, true, true};
        displayio_tilegrid_update_transform(t, &tr);
        // With the axes swapped, the buffer's x comes from the layer's y: 0 + 2 * [0, 2) gives 0
        // to 4. The buffer's y comes from the layer's x: 5 - 2 * [0, 3) gives -1 to 5. The lower
        // bound stays the smaller number although the step is negative.
        EXPECT_EQ(areas(&t->current_area), (std::vector<std::vector<int>>{{0, -1, 4, 5}}));
        bool covered = false;
        // The chunk is exactly the grid's area, negative first row included, so each of its 24
        // pixels is drawn and the call can report full coverage.
        std::vector<long> got = fill(t, A(0, -1, 4, 5), &covered);
        EXPECT_TRUE(covered);
        // Reference: buffer (X, Y) shows layer (u, v) = ((5 - 1 - Y) / 2, X / 2), i.e. value u + 1000 v.
        std::vector<long> want;
        // Row Y = -1 shows u = (4 + 1) / 2 = 2, so it reads 2, 2, 1002, 1002, and row Y = 4 shows
        // u = 0. 4 - Y is never negative in this loop, so the integer division rounds down as the
        // mapping needs.
        for (int Y = -1; Y < 5; ++Y) {
            for (int X = 0; X < 4; ++X) {
                want.push_back((4 - Y) / 2 + 1000 * (X / 2));
            }
        }
        EXPECT_EQ(got, want);
    });
    EXPECT_EQ(r.type, nullptr) << r.message;
}

// Only pixel (1, 0) has the opaque white entry; the other pixels use entry 0, which is
// transparent. Any extra bit in the mask or the buffer therefore means a transparent pixel was
// drawn.
TEST_F(TileGridTest, TransparencyAndPackedStores) {
    raised_t r = catch_raise([&] {
        displayio_bitmap_t* b = bitmap(4, 4, 2);
        common_hal_displayio_bitmap_set_pixel(b, 1, 0, 1);
        auto* pal = qx_obj_malloc<displayio_palette_t>(&displayio_palette_type);
        common_hal_displayio_palette_construct(pal, 2, false);
        common_hal_displayio_palette_set_color(pal, 1, 0xFFFFFF);
        common_hal_displayio_palette_make_transparent(pal, 0);
        displayio_tilegrid_t* g = grid(b, 4, 4, 1, 1, pal);

        // Depth 1 with pixels stacked in columns: pixel (1, 0) is byte 1's first bit.
        _displayio_colorspace_t cs = {};
        cs.depth = 1;
        cs.grayscale = true;
        cs.grayscale_bit = 7;
        // The chunk has 4 x 8 = 32 pixels, which at one bit each fill exactly one buffer word and
        // one mask word. The height of 8 lets each byte hold one full column when pixels are
        // stacked.
        displayio_area_t chunk = A(0, 0, 4, 8);
        uint32_t buffer[1] = {0};
        uint32_t mask[1] = {0};
        EXPECT_FALSE(displayio_tilegrid_fill_area(g, &cs, &chunk, mask, buffer));  // lower layers show through
        // The mask counts pixels along rows whatever the buffer's layout, so (1, 0) is bit 1, or
        // 0x2. In the buffer the same pixel opens the second byte, which is 0x100 in a
        // little-endian word.
        EXPECT_EQ(mask[0], 0x2u);
        EXPECT_EQ(buffer[0], 0x100u);
        cs.pixels_in_byte_share_row = true;
        cs.reverse_pixels_in_byte = true;
        // The mask has to be cleared along with the buffer. The bit left by the first fill would
        // mark the pixel as drawn already, and the second fill would skip it.
        buffer[0] = mask[0] = 0;
        (void)displayio_tilegrid_fill_area(g, &cs, &chunk, mask, buffer);
        // Pixel (1, 0) is the second pixel of its byte, so it lands one below the top bit, at
        // 0x40.
        EXPECT_EQ(buffer[0], 0x40u);  // first pixel of a byte in its top bit
        mask[0] = 0xffffffffu;
        buffer[0] = 0;
        (void)displayio_tilegrid_fill_area(g, &cs, &chunk, mask, buffer);
        EXPECT_EQ(buffer[0], 0u);  // a higher layer drew every pixel
    });
    EXPECT_EQ(r.type, nullptr) << r.message;
}

}  // namespace

namespace {

// An independent forward renderer: every grid pixel is pushed to the buffer
// rectangle the mapping rule puts it at, the way a reader of the rules would
// draw the grid by hand; fill_area works backwards from buffer pixels.
struct scene_t {
    // Tile size in pixels, then grid size in cells. The position, flips and transpose belong to
    // the grid itself, while t is the parent's transform with a transposition of its own; the two
    // transpositions are applied separately.
    uint16_t tw, th, w, h;
    int16_t x, y;
    bool flip_x, flip_y, transpose;
    displayio_buffer_transform_t t;
};

// Buffer span of layer unit a along an axis with origin o and signed step d.
void unit_span(int o, int d, int a, int* lo, int* hi) {
    // Unit a reaches from its own edge to the edge of unit a + 1. With o = 5, d = -2 and a = 1 the
    // edges are 3 and 1, and sorting them gives the half-open span [1, 3) for either sign of d.
    int p = o + d * a;
    int q = o + d * (a + 1);
    *lo = std::min(p, q);
    *hi = std::max(p, q);
}

// A flip selects which source pixel is shown, the grid's transpose then decides where it goes in
// the parent layer, and t maps that place to the buffer. Distinct grid pixels have disjoint spans,
// so the loop order does not affect the result. Scrolling is not modelled, so the grid compared
// must keep its initial top-left cell.
std::vector<long> forward(const scene_t& s, const displayio_bitmap_t* src, const std::vector<uint16_t>& cells,
                          const displayio_area_t& chunk) {
    int cw = displayio_area_width(&chunk);
    std::vector<long> out(displayio_area_size(&chunk), -1);
    int pw = s.w * s.tw;
    int ph = s.h * s.th;
    int bwt = src->width / s.tw;
    for (int py = 0; py < ph; ++py) {
        for (int px = 0; px < pw; ++px) {
            int gu = s.flip_x ? pw - 1 - px : px;
            int gv = s.flip_y ? ph - 1 - py : py;
            // Cells are stored row by row. The index is split by the number of tiles per sheet
            // row: with 3 tiles of 2 x 2 in a row, index 4 is column 1 of row 1, so its pixels
            // start at (2, 2).
            uint16_t index = cells[(gv / s.th) * s.w + gu / s.tw];
            long value = common_hal_displayio_bitmap_get_pixel(src, static_cast<int16_t>((index % bwt) * s.tw + gu % s.tw),
                                                               static_cast<int16_t>((index / bwt) * s.th + gv % s.th));
            int a = s.x + (s.transpose ? py : px);  // parent-layer coordinates
            int b = s.y + (s.transpose ? px : py);
            int c0, c1, r0, r1;
            unit_span(s.t.x, s.t.dx, s.t.transpose_xy ? b : a, &c0, &c1);
            unit_span(s.t.y, s.t.dy, s.t.transpose_xy ? a : b, &r0, &r1);
            // Clipping to the chunk keeps the index below in range. Subtracting the chunk's corner
            // makes its first pixel index 0 even when the corner is negative.
            for (int Y = std::max(r0, int{chunk.y1}); Y < std::min(r1, int{chunk.y2}); ++Y) {
                for (int X = std::max(c0, int{chunk.x1}); X < std::min(c1, int{chunk.x2}); ++X) {
                    out[(Y - chunk.y1) * cw + (X - chunk.x1)] = value;
                }
            }
        }
    }
    return out;
}

// Gives the grid the scene's cells (from pick), flips, transposition and transform.
template <class F>
std::vector<uint16_t> arrange(displayio_tilegrid_t* g, const scene_t* s, F pick) {
    // The indices are returned as well as stored, so the forward renderer works from the chosen
    // values and not from what the grid reports about itself.
    std::vector<uint16_t> cells(s->w * s->h);
    for (uint16_t i = 0; i < cells.size(); ++i) {
        cells[i] = static_cast<uint16_t>(pick());
        // Cell i is column i % w of row i / w, the same row order the forward renderer reads.
        common_hal_displayio_tilegrid_set_tile(g, i % s->w, i / s->w, cells[i]);
    }
    common_hal_displayio_tilegrid_set_flip_x(g, s->flip_x);
    common_hal_displayio_tilegrid_set_flip_y(g, s->flip_y);
    common_hal_displayio_tilegrid_set_transpose_xy(g, s->transpose);
    // The scene comes in by pointer, so the transform handed over is the caller's own object,
    // which outlives the fill that follows, and not a local that ends with this function.
    displayio_tilegrid_update_transform(g, &s->t);
    return cells;
}

}  // namespace

TEST_F(TileGridTest, FillAgreesWithAForwardRenderer) {
    raised_t r = catch_raise([&] {
        displayio_bitmap_t* sheet = numbered(6, 4);  // 3 x 2 tiles of 2 x 2
        uint32_t seed = 12345;
        // A fixed seed makes each run use the same scenes, so the round number in a failure is
        // enough to find it again. The result is taken from the upper 16 bits, because the low
        // bits of such a generator repeat after short periods.
        auto next = [&](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % n;
        };
        for (int round = 0; round < 200; ++round) {
            // Values in braces are evaluated from left to right, so the order of the draws is
            // fixed by the language. The same draws as function arguments could come in a
            // different order with another compiler.
            scene_t s = {2, 2, static_cast<uint16_t>(1 + next(3)), static_cast<uint16_t>(1 + next(3)),
                         static_cast<int16_t>(next(5)), static_cast<int16_t>(next(5)), next(2) == 1, next(2) == 1,
                         next(2) == 1, {}};
            int scale = 1 + static_cast<int>(next(3));
            // The scale field must match the size of both steps. Only their signs and the two
            // origins vary independently, which puts some scenes partly or wholly at negative
            // buffer coordinates.
            s.t = {static_cast<uint16_t>(next(2) ? 40 : 0), static_cast<uint16_t>(next(2) ? 40 : 0),
                   static_cast<int8_t>(next(2) ? scale : -scale), static_cast<int8_t>(next(2) ? scale : -scale),
                   static_cast<uint8_t>(scale), 0, 0, false, false, next(2) == 1};
            displayio_tilegrid_t* g = grid(sheet, s.tw, s.th, s.w, s.h, qx_const_none, s.x, s.y);
            std::vector<uint16_t> cells = arrange(g, &s, [&] { return next(6); });
            // A scene reaches at most 4 + 3 * 2 = 10 layer units, or 30 buffer pixels at scale 3.
            // From an origin of 0 or 40 that stays within -30 and 70, so this chunk contains the
            // whole grid and the comparison also checks that nothing is drawn around it.
            displayio_area_t chunk = A(-40, -40, 80, 80);
            ASSERT_EQ(fill(g, chunk), forward(s, sheet, cells, chunk)) << "round " << round;
        }
    });
    EXPECT_EQ(r.type, nullptr) << r.message;
}

// The expected values come from running the shader on one pixel at a time, with source values from
// the forward renderer, so whichever path the fill takes must match both in colour and in
// transparency.
TEST_F(TileGridTest, SixteenBitFastCasesMatchTheShaders) {
    raised_t r = catch_raise([&] {
        uint32_t seed = 777;
        auto next = [&](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % n;
        };
        displayio_bitmap_t* wide = bitmap(80, 4, 16);  // 2 x 2 tiles of 40 x 2: room for 32-pixel blocks
        displayio_bitmap_t* narrow = bitmap(80, 4, 8);
        for (int16_t y = 0; y < 4; ++y) {
            for (int16_t x = 0; x < 80; ++x) {
                displayio_bitmap_write_pixel(wide, x, y, next(65536));
                displayio_bitmap_write_pixel(narrow, x, y, next(6));  // 6 > the palette's 5 entries
            }
        }
        auto* pal = qx_obj_malloc<displayio_palette_t>(&displayio_palette_type);
        common_hal_displayio_palette_construct(pal, 5, false);
        for (uint32_t i = 0; i < 5; ++i) {
            common_hal_displayio_palette_set_color(pal, i, next(1u << 24));
        }
        common_hal_displayio_palette_make_transparent(pal, 3);
        for (int round = 0; round < 120; ++round) {
            bool use_palette = next(2) == 1;
            auto* cc = qx_obj_malloc<displayio_colorconverter_t>(&displayio_colorconverter_type);
            common_hal_displayio_colorconverter_construct(
                cc, false, next(2) ? DISPLAYIO_COLORSPACE_RGB565 : DISPLAYIO_COLORSPACE_RGB565_SWAPPED);
            // The bitmap stores its 80 x 4 pixels of 16 bits in 160 words, and the low half of a
            // word is one of those pixels. Choosing the transparent colour from there guarantees
            // that it occurs in the sheet.
            if (next(3) == 0) {
                common_hal_displayio_colorconverter_make_transparent(cc, wide->data[next(160)] & 0xffff);
            }
            displayio_bitmap_t* src = use_palette ? narrow : wide;
            // An x of 0 to 8 moves the grid's left edge off the 32-bit boundaries of the mask, so
            // rows start in the middle of a word as well as at its beginning.
            scene_t s = {40, 2, static_cast<uint16_t>(1 + next(2)), static_cast<uint16_t>(1 + next(2)),
                         static_cast<int16_t>(next(9)), static_cast<int16_t>(next(3)), next(2) == 1, next(2) == 1,
                         next(4) == 0, {}};
            s.t = {static_cast<uint16_t>(next(2) ? 95 : 0), 0, static_cast<int8_t>(next(2) ? 1 : -1), 1, 1, 0, 0,
                   false, false, false};
            // The origin has to follow the direction. With a step of -1 layer unit 0 lands on
            // pixel 94 and unit 87, the furthest reached by 8 + 80, on pixel 7; from an origin of
            // 0 the grid would lie at negative x, outside the chunk.
            s.t.x = s.t.dx < 0 ? 95 : 0;
            displayio_tilegrid_t* g = grid(src, s.tw, s.th, s.w, s.h, use_palette ? qx_obj_t{pal} : qx_obj_t{cc}, s.x,
                                           s.y);
            std::vector<uint16_t> cells = arrange(g, &s, [&] { return next(4); });
            _displayio_colorspace_t cs = {};
            cs.depth = 16;
            cs.reverse_bytes_in_word = next(2) == 1;
            displayio_area_t chunk = A(0, 0, 96, 96);
            size_t n = displayio_area_size(&chunk);
            // Two 16-bit pixels share a buffer word and 32 share a mask word. The 96 x 96 chunk
            // has 9216 pixels, so both divisions are exact and need no rounding up.
            std::vector<uint32_t> buffer(n / 2), mask(n / 32);
            (void)displayio_tilegrid_fill_area(g, &cs, &chunk, mask.data(), buffer.data());
            std::vector<long> raw = forward(s, src, cells, chunk);
            for (size_t k = 0; k < n; ++k) {
                // Pixels outside the grid and pixels the shader calls transparent both end as -1,
                // since in either case the fill must leave the mask bit clear for lower layers.
                long want = -1;
                if (raw[k] >= 0) {
                    displayio_input_pixel_t in = {};
                    in.pixel = static_cast<uint32_t>(raw[k]);
                    displayio_output_pixel_t out = {0, true};
                    if (use_palette) {
                        displayio_palette_get_color(pal, &cs, &in, &out);
                    } else {
                        displayio_colorconverter_convert(cc, &cs, &in, &out);
                    }
                    want = out.opaque ? static_cast<long>(out.pixel) : -1;
                }
                bool drawn = (mask[k >> 5] >> (k & 31)) & 1;
                long got = drawn ? reinterpret_cast<const uint16_t*>(buffer.data())[k] : -1;
                ASSERT_EQ(got, want) << "round " << round << " pixel " << k;
            }
        }
    });
    EXPECT_EQ(r.type, nullptr) << r.message;
}
