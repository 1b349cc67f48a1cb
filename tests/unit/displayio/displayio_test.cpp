// The picture model's arithmetic with no Python face: area rules, colour
// conversion into every display format (against numpy-made tables where a
// formula is standard), the shaders' caches, and Bitmap's internal depths,
// dirty areas and size limits.
#include <gtest/gtest.h>

#include <cstring>

#include "py/obj.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/legacy/Bitmap.h"
#include "shared-module/displayio/legacy/ColorConverter.h"
#include "shared-module/displayio/legacy/Palette.h"
#include "tests/unit/displayio/fixture.h"
#include "tests/unit/support/raised.h"

namespace {

// One row of the table for the one-argument noise function. The tables come from
// displayio_cases.h, which is included inside this namespace after the row types, so each type
// must stay declared above that include.
struct noise_case_t {
    uint32_t n;
    uint32_t noise;
};
// A row for the two-argument noise function. Both coordinates are inputs, and the result is
// compared exactly, with no tolerance.
struct noise2_case_t {
    uint32_t x;
    uint32_t y;
    uint32_t noise;
};
// One colour with two expected 16-bit pixels: rgb565 for the plain word and swapped for a colour
// space with reverse_bytes_in_word set.
struct rgb565_case_t {
    uint32_t rgb888;
    uint32_t rgb565;
    uint32_t swapped;
};
// The opposite direction from the other tables: value is a raw pixel in the given space, and
// rgb888 is the 24-bit colour it must decode to.
struct decode_case_t {
    displayio_colorspace_t space;
    uint32_t value;
    uint32_t rgb888;
};
// The level is the grey pixel expected from a display of depth bits, so the same colour can appear
// with several depths.
struct grey_case_t {
    uint32_t rgb888;
    uint8_t depth;
    uint32_t level;
};
// Dithering depends on where the pixel lies, so a row fixes x and y as well as the colour. They
// reach the converter as tile_x and tile_y.
struct dither_case_t {
    uint32_t rgb888;
    uint16_t x;
    uint16_t y;
    uint32_t rgb565;
};

#include "displayio_cases.h"

using DisplayioTest = DisplayioFixture;

::testing::AssertionResult same_area(const displayio_area_t& got, const displayio_area_t& want) {
    // Equality is decided by the module's own displayio_area_equal. The failure text prints both
    // sets of corners, which a bare true or false would hide.
    if (displayio_area_equal(&got, &want)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << got.x1 << "," << got.y1 << "," << got.x2 << "," << got.y2
                                         << ") != (" << want.x1 << "," << want.y1 << "," << want.x2 << ","
                                         << want.y2 << ")";
}

// Builds a colour space with its flags cleared, so that a test sets just the ones it is about.
// Below 8 bits, grayscale_bit is the shift that brings the top bits of an 8-bit luma down: depth 2
// gives 8 - 2 = 6, and 255 >> 6 = 3. From 8 bits up it is 0.
_displayio_colorspace_t space_of(uint8_t depth) {
    _displayio_colorspace_t cs = {};
    cs.depth = depth;
    cs.grayscale_bit = static_cast<uint8_t>(depth < 8 ? 8 - depth : 0);
    return cs;
}

displayio_output_pixel_t convert(const _displayio_colorspace_t& cs, uint32_t rgb888, bool dither = false,
                                 uint16_t x = 0, uint16_t y = 0) {
    displayio_input_pixel_t in = {};
    in.pixel = rgb888;
    in.tile_x = x;
    in.tile_y = y;
    // The output starts with a marker value and opaque set, so a test can tell a pixel that the
    // converter left alone from one it wrote as 0. The 2-bit colour case in DisplayFormats relies
    // on this marker.
    displayio_output_pixel_t out = {0xdeadbeef, true};
    displayio_convert_color(&cs, dither, &in, &out);
    return out;
}

// Areas are half-open: x2 and y2 lie just outside. That is why 0..10 and 10..20 share no pixel,
// and why the width is simply x2 - x1.
TEST(DisplayioArea, OverlapUnionAndEmptiness) {
    struct overlap_case_t {
        displayio_area_t a, b;
        bool hit;
        displayio_area_t overlap;
    };
    const overlap_case_t overlaps[] = {
        {A(0, 0, 10, 10), A(5, 5, 15, 15), true, A(5, 5, 10, 10)},
        {A(0, 0, 10, 10), A(2, 3, 4, 5), true, A(2, 3, 4, 5)},
        {A(0, 0, 10, 10), A(10, 0, 20, 10), false, {}},  // touching along an edge
        {A(0, 0, 10, 10), A(0, 10, 10, 20), false, {}},
        {A(-5, -5, 3, 3), A(0, 0, 8, 8), true, A(0, 0, 3, 3)},
    };
    for (const auto& c : overlaps) {
        // The output starts at corners that match no expected overlap, so a call that reports a
        // hit without storing the result fails. After a miss the corners are not compared, because
        // they need not hold an area.
        displayio_area_t o = A(99, 99, 99, 99);
        EXPECT_EQ(displayio_area_compute_overlap(&c.a, &c.b, &o), c.hit);
        if (c.hit) {
            EXPECT_TRUE(same_area(o, c.overlap));
        }
    }
    // An empty x range answers at once, leaving y as it was.
    displayio_area_t o = A(99, 77, 99, 88);
    // Here the x ranges 0..5 and 6..9 would meet in 6..5, which is empty. The untouched 77 and 88
    // show that the y range was never worked out, so callers must not read the output after a
    // false result.
    displayio_area_t a = A(0, 0, 5, 5), b = A(6, 0, 9, 5);
    EXPECT_FALSE(displayio_area_compute_overlap(&a, &b, &o));
    EXPECT_EQ(o.y1, 77);
    EXPECT_EQ(o.y2, 88);

    struct union_case_t {
        displayio_area_t a, b, u;
    };
    const union_case_t unions[] = {
        {A(0, 0, 2, 2), A(5, 5, 8, 9), A(0, 0, 8, 9)},
        {A(3, 3, 3, 9), A(1, 2, 4, 5), A(1, 2, 4, 5)},  // an empty operand on either side is ignored
        {A(1, 2, 4, 5), A(7, 0, 9, 0), A(1, 2, 4, 5)},
        {A(-3, 4, 1, 6), A(0, -2, 2, 5), A(-3, -2, 2, 6)},
    };
    for (const auto& c : unions) {
        // Left uninitialised on purpose of the check: the union has to write all four corners
        // itself, including when one operand is empty and the other is copied.
        displayio_area_t u;
        displayio_area_union(&c.a, &c.b, &u);
        EXPECT_TRUE(same_area(u, c.u));
    }

    // x runs from 5 down to 2. Canonising swaps the ends to 2..5 and leaves y at 0..3, giving 3
    // columns by 3 rows, or 9 pixels. The shift then adds -2 to both x ends and 4 to both y ends.
    displayio_area_t backwards = A(5, 0, 2, 3);
    EXPECT_FALSE(displayio_area_empty(&backwards));  // only equal ends count as empty
    displayio_area_canon(&backwards);
    EXPECT_TRUE(same_area(backwards, A(2, 0, 5, 3)));
    EXPECT_EQ(displayio_area_width(&backwards), 3);
    EXPECT_EQ(displayio_area_size(&backwards), 9u);
    displayio_area_shift(&backwards, -2, 4);
    EXPECT_TRUE(same_area(backwards, A(0, 4, 3, 7)));
}

// A mirrored range is measured from the far side of whole: the new x1 is whole.x1 + whole.x2 - x2.
// For x 2..5 in 0..10 that gives 5..8, and for 10..12 in 10..30 it gives 28..30. In the last case
// x is mirrored first, 0..2 becoming 6..8, and then transposed into the y range.
TEST(DisplayioArea, TransformWithin) {
    struct case_t {
        bool mx, my, t;
        displayio_area_t original, whole, transformed;
    };
    const case_t cases[] = {
        {false, false, false, A(2, 3, 5, 4), A(0, 0, 10, 10), A(2, 3, 5, 4)},
        {true, false, false, A(2, 0, 5, 1), A(0, 0, 10, 10), A(5, 0, 8, 1)},
        {false, true, false, A(0, 1, 1, 4), A(0, 0, 10, 6), A(0, 2, 1, 5)},
        {true, true, false, A(10, 20, 12, 25), A(10, 20, 30, 40), A(28, 35, 30, 40)},
        // Transposing about whole's corner: x range becomes the y range.
        {false, false, true, A(12, 21, 15, 22), A(10, 20, 30, 40), A(11, 22, 12, 25)},
        {true, false, true, A(0, 0, 2, 1), A(0, 0, 8, 8), A(0, 6, 1, 8)},
    };
    for (const auto& c : cases) {
        displayio_area_t t;
        displayio_area_transform_within(c.mx, c.my, c.t, &c.original, &c.whole, &t);
        EXPECT_TRUE(same_area(t, c.transformed)) << c.mx << c.my << c.t;
    }
}

TEST(DisplayioColor, NoiseAgreesWithNumpy) {
    for (const auto& c : noise_cases) {
        EXPECT_EQ(displayio_colorconverter_dither_noise_1(c.n), c.noise) << c.n;
    }
    for (const auto& c : noise2_cases) {
        EXPECT_EQ(displayio_colorconverter_dither_noise_2(c.x, c.y), c.noise) << c.x << "," << c.y;
    }
}

// The direct packing function and the full conversion are held to the same table, so the two paths
// cannot drift apart unnoticed.
TEST(DisplayioColor, PackedFormatsAgreeWithNumpy) {
    _displayio_colorspace_t cs = space_of(16);
    _displayio_colorspace_t swapped = space_of(16);
    swapped.reverse_bytes_in_word = true;
    for (const auto& c : rgb565_cases) {
        EXPECT_EQ(displayio_colorconverter_compute_rgb565(c.rgb888), c.rgb565) << std::hex << c.rgb888;
        EXPECT_EQ(convert(cs, c.rgb888).pixel, c.rgb565);
        EXPECT_EQ(convert(swapped, c.rgb888).pixel, c.swapped);
    }
    for (const auto& c : decode_cases) {
        EXPECT_EQ(displayio_colorconverter_convert_pixel(c.space, c.value), c.rgb888)
            << int{c.space} << " " << std::hex << c.value;
    }
    for (const auto& c : grey_cases) {
        _displayio_colorspace_t grey = space_of(c.depth);
        // Without this flag a low depth would take the colour route instead; at 4 bits that yields
        // a colour code rather than a grey level.
        grey.grayscale = true;
        EXPECT_EQ(convert(grey, c.rgb888).pixel, c.level) << std::hex << c.rgb888 << " depth " << int{c.depth};
    }
    // The ordinary 16-bit space is used again with dither on, so these rows differ from the first
    // loop only in the noise added before packing.
    for (const auto& c : dither_cases) {
        EXPECT_EQ(convert(cs, c.rgb888, true, c.x, c.y).pixel, c.rgb565)
            << std::hex << c.rgb888 << " at " << std::dec << c.x << "," << c.y;
    }
}

// The columns can be checked by hand. Luma weights sum to the full range: red 19, green 182 and
// blue 54 make 255, and yellow is 19 + 182 = 201. Chroma is the largest component less the
// smallest. Hue runs 0..239 in sextants of 40, so 0xFF0040 lies 10 below the wrap, at 230. The
// rgbd code takes the top bit of red, green and blue as 8, 4 and 2.
TEST(DisplayioColor, ComponentsAndCodes) {
    struct case_t {
        uint32_t rgb888;
        uint8_t luma, chroma, hue, six, seven, rgb332, rgbd;
    };
    const case_t cases[] = {
        {0xFF0000, 19, 255, 0, 3, 4, 0xE0, 0x8},
        {0x00FF00, 182, 255, 80, 6, 2, 0x1C, 0x4},
        {0x0000FF, 54, 255, 160, 5, 3, 0x03, 0x2},
        {0xFF00FF, 73, 255, 200, 5, 3, 0xE3, 0xA},
        {0xFFFF00, 201, 255, 40, 2, 5, 0xFC, 0xC},
        {0x00FFFF, 236, 255, 120, 6, 2, 0x1F, 0x6},
        {0xFF8000, 110, 255, 20, 2, 6, 0xF0, 0xC},
        {0xFF0040, 32, 255, 230, 3, 4, 0xE1, 0x8},  // the red sextant wraps below 240
        {0xFFFFFF, 255, 0, 0, 1, 1, 0xFF, 0xE},
        {0x404040, 64, 0, 0, 0, 0, 0x49, 0x0},
        {0x80A080, 150, 32, 80, 1, 1, 0x96, 0xE},  // too little chroma for a colour code
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.rgb888);
        EXPECT_EQ(displayio_colorconverter_compute_luma(c.rgb888), c.luma);
        EXPECT_EQ(displayio_colorconverter_compute_chroma(c.rgb888), c.chroma);
        EXPECT_EQ(displayio_colorconverter_compute_hue(c.rgb888), c.hue);
        EXPECT_EQ(displayio_colorconverter_compute_sixcolor(c.rgb888), c.six);
        EXPECT_EQ(displayio_colorconverter_compute_sevencolor(c.rgb888), c.seven);
        EXPECT_EQ(displayio_colorconverter_compute_rgb332(c.rgb888), c.rgb332);
        EXPECT_EQ(displayio_colorconverter_compute_rgbd(c.rgb888), c.rgbd);
    }
    // Surplus high bits are dropped when decoding: L8 keeps the low byte 0x34 and repeats it in
    // the three components, and L1 looks at the lowest bit, so 3 is white and 2 is black.
    EXPECT_EQ(displayio_colorconverter_convert_pixel(DISPLAYIO_COLORSPACE_L8, 0x1234), 0x343434u);
    EXPECT_EQ(displayio_colorconverter_convert_pixel(DISPLAYIO_COLORSPACE_L1, 3), 0xFFFFFFu);
    EXPECT_EQ(displayio_colorconverter_convert_pixel(DISPLAYIO_COLORSPACE_L1, 2), 0u);
    EXPECT_EQ(displayio_colorconverter_convert_pixel(DISPLAYIO_COLORSPACE_RGB888, 0xABCDEF), 0xABCDEFu);
}

// Depth picks the packing, and at 4 bits the sixcolor and sevencolor flags replace it with a panel
// code. Green therefore becomes 0x4, 6 or 2, the same values that the component table gives for
// it.
TEST(DisplayioColor, DisplayFormats) {
    struct case_t {
        uint8_t depth;
        bool sixcolor, sevencolor;
        uint32_t rgb888, pixel;
        bool opaque;
    };
    const case_t cases[] = {
        {24, false, false, 0x123456, 0x123456, true}, {32, false, false, 0x123456, 0x123456, true},
        {8, false, false, 0xFF8000, 0xF0, true},      {4, false, false, 0x00FF00, 0x4, true},
        {4, true, false, 0x00FF00, 6, true},          {4, false, true, 0x00FF00, 2, true},
        {2, false, false, 0x00FF00, 0xdeadbeef, false},  // colour at 2 bits: nothing to draw
    };
    for (const auto& c : cases) {
        _displayio_colorspace_t cs = space_of(c.depth);
        cs.sixcolor = c.sixcolor;
        cs.sevencolor = c.sevencolor;
        displayio_output_pixel_t out = convert(cs, c.rgb888);
        EXPECT_EQ(out.opaque, c.opaque) << int{c.depth};
        EXPECT_EQ(out.pixel, c.pixel) << int{c.depth};
    }
    // Dithering adds nothing from 8 bits up, and at 4 bits at most 15 per component.
    EXPECT_EQ(convert(space_of(24), 0x102030, true, 7, 9).pixel, 0x102030u);
}

// A tricolour panel is drawn in two passes from the same colours, with the grayscale flag choosing
// the plane. Grey 0x404040 has a computed hue of 0, just like red, yet must stay 0 on the colour
// plane, so chroma has to be tested before hue.
TEST(DisplayioColor, EpaperPlanes) {
    _displayio_colorspace_t cs = space_of(1);
    cs.tricolor = true;
    cs.tricolor_hue = 0;
    struct case_t {
        uint32_t rgb888;
        bool grey_pass;
        uint32_t pixel;
    };
    const case_t tri[] = {
        {0xFF0000, false, 1}, {0xFF0000, true, 0},  // the highlight: only on the colour plane
        {0xFF0008, false, 1},                      // hue 239 matches 0 across the wrap
        {0x404040, true, 0},  {0x404040, false, 0}, {0xFFFFFF, true, 1},
        {0xFFFFFF, false, 0}, {0x0000FF, true, 0},  {0x0000FF, false, 0},
    };
    for (const auto& c : tri) {
        cs.grayscale = c.grey_pass;
        EXPECT_EQ(convert(cs, c.rgb888).pixel, c.pixel) << std::hex << c.rgb888 << " grey " << c.grey_pass;
    }
    // Four-colour panels get both highlights in one 2-bit pixel: a match with tricolor_hue gives 2
    // and with fourcolor_hue gives 3. Colours without enough chroma fall back to grey and use just
    // 0 and 1.
    _displayio_colorspace_t four = space_of(2);
    four.fourcolor = true;
    four.tricolor_hue = 0;
    four.fourcolor_hue = 40;
    EXPECT_EQ(convert(four, 0xFF0000).pixel, 2u);
    EXPECT_EQ(convert(four, 0xFFFF00).pixel, 3u);
    EXPECT_EQ(convert(four, 0xFFFFFF).pixel, 1u);  // luma 255 >> 6 = 3, halved
    EXPECT_EQ(convert(four, 0x000000).pixel, 0u);
}

// A cache keyed on the colour space's address alone would repeat the first pass's pixel in the
// second. Red is the telling colour, since it must be 0 on the grey plane and 1 on the colour
// plane.
TEST_F(DisplayioTest, ShaderCachesFollowTheGreySettings) {
    // One e-paper colour space whose grey flag changes between passes, at one address.
    _displayio_colorspace_t cs = space_of(1);
    cs.tricolor = true;
    cs.grayscale = true;
    displayio_input_pixel_t red = {};
    red.pixel = 0xFF0000;
    // Calls into the module may raise an interpreter exception, so the body runs inside
    // catch_raise. A null type afterwards means that nothing was raised.
    raised_t r = catch_raise([&] {
        displayio_colorconverter_t cc;
        common_hal_displayio_colorconverter_construct(&cc, false, DISPLAYIO_COLORSPACE_RGB888);
        displayio_palette_t pal;
        common_hal_displayio_palette_construct(&pal, 2, false);
        common_hal_displayio_palette_set_color(&pal, 1, 0xFF0000);
        displayio_input_pixel_t index1 = {};
        index1.pixel = 1;
        // The first index is the pass and the second is the shader: 0 for the colour converter, 1
        // for the palette.
        uint32_t passes[2][2];
        for (int pass = 0; pass < 2; ++pass) {
            // The flag changes inside the same object, so both shaders see an unchanged pointer on
            // the second pass and must notice the new setting themselves.
            cs.grayscale = pass == 0;
            displayio_output_pixel_t out = {0, true};
            displayio_colorconverter_convert(&cc, &cs, &red, &out);
            passes[pass][0] = out.pixel;
            out = {0, true};
            displayio_palette_get_color(&pal, &cs, &index1, &out);
            passes[pass][1] = out.pixel;
        }
        EXPECT_EQ(passes[0][0], 0u);
        EXPECT_EQ(passes[1][0], 1u);
        EXPECT_EQ(passes[0][1], 0u);
        EXPECT_EQ(passes[1][1], 1u);
    });
    EXPECT_EQ(r.type, nullptr) << r.message;
}

// Follows transparency through both shaders. Each conversion starts from an opaque output, so a
// false opaque flag can only have come from the shader.
TEST_F(DisplayioTest, ShadersTransparency) {
    _displayio_colorspace_t cs = space_of(16);
    raised_t r = catch_raise([&] {
        displayio_colorconverter_t cc;
        common_hal_displayio_colorconverter_construct(&cc, false, DISPLAYIO_COLORSPACE_RGB888);
        common_hal_displayio_colorconverter_make_transparent(&cc, 0x00FF00);
        displayio_input_pixel_t in = {};
        in.pixel = 0x00FF00;
        displayio_output_pixel_t out = {0, true};
        displayio_colorconverter_convert(&cc, &cs, &in, &out);
        EXPECT_FALSE(out.opaque);
        // The argument is not the colour that was made transparent, yet the call still clears it:
        // 0x00FF00 converts as opaque afterwards, to the six green bits 0x07E0.
        common_hal_displayio_colorconverter_make_opaque(&cc, 12345);
        out = {0, true};
        displayio_colorconverter_convert(&cc, &cs, &in, &out);
        EXPECT_TRUE(out.opaque);
        EXPECT_EQ(out.pixel, 0x07E0u);

        displayio_palette_t pal;
        common_hal_displayio_palette_construct(&pal, 2, false);
        EXPECT_FALSE(displayio_palette_needs_refresh(&pal));
        // Making an entry transparent changes what is drawn, so it must request a refresh just as
        // a new colour would. finish_refresh then clears the request, which lets the next check
        // start clean.
        common_hal_displayio_palette_make_transparent(&pal, 0);
        EXPECT_TRUE(displayio_palette_needs_refresh(&pal));
        displayio_palette_finish_refresh(&pal);
        common_hal_displayio_palette_set_color(&pal, 1, 0);  // unchanged: not a change
        EXPECT_FALSE(displayio_palette_needs_refresh(&pal));
        for (uint32_t index : {0u, 2u}) {  // transparent, and past the end
            in.pixel = index;
            out = {0, true};
            displayio_palette_get_color(&pal, &cs, &in, &out);
            EXPECT_FALSE(out.opaque) << index;
        }
    });
    EXPECT_EQ(r.type, nullptr) << r.message;
    displayio_colorconverter_t cc;
    common_hal_displayio_colorconverter_construct(&cc, false, DISPLAYIO_COLORSPACE_RGB888);
    // The converter holds one transparent colour. A second, different one is refused while the
    // first is set.
    common_hal_displayio_colorconverter_make_transparent(&cc, 1);
    EXPECT_RAISES(common_hal_displayio_colorconverter_make_transparent(&cc, 2), qx_type_RuntimeError,
                  "Only one color can be transparent at a time");
}

TEST_F(DisplayioTest, BitmapDepthsAndRows) {
    raised_t r = catch_raise([&] {
        displayio_bitmap_t b;
        common_hal_displayio_bitmap_construct(&b, 3, 2, 32);
        // Stride counts 32-bit words, not bytes or pixels. With three 32-bit pixels to a row,
        // pixel (2, 1) is word 1 * 3 + 2 = 5, which is read directly below.
        EXPECT_EQ(b.stride, 3);
        common_hal_displayio_bitmap_set_pixel(&b, 2, 1, 0xCAFEF00D);
        EXPECT_EQ(common_hal_displayio_bitmap_get_pixel(&b, 2, 1), 0xCAFEF00Du);
        EXPECT_EQ(b.data[5], 0xCAFEF00Du);
        common_hal_displayio_bitmap_fill(&b, 0x12345678);  // the fill word keeps 16 bits
        EXPECT_EQ(b.data[0], 0x5678u);

        // Five 4-bit pixels need 20 bits, so a row fits in one word. The fill repeats the value
        // over the whole word, including the 12 bits past the last pixel.
        common_hal_displayio_bitmap_construct(&b, 5, 1, 4);
        common_hal_displayio_bitmap_fill(&b, 0xA);
        EXPECT_EQ(b.data[0], 0xAAAAAAAAu);
        // Rows are padded to whole words: 17 pixels of 16 bits are 272 bits, or 8.5 words, so the
        // stride is 9. Row 1 then starts at word 9, and its last pixel is the half-word at index
        // 16 from there.
        common_hal_displayio_bitmap_construct(&b, 17, 2, 16);
        EXPECT_EQ(b.stride, 9);
        common_hal_displayio_bitmap_set_pixel(&b, 16, 1, 0xBEEF);
        EXPECT_EQ(reinterpret_cast<uint16_t*>(b.data + 9)[16], 0xBEEF);

        // The buffer spans the padding too: 9 words of 4 bytes in 2 rows are 72 bytes. After
        // deinit the request reports failure by a nonzero return instead of handing out released
        // storage.
        qx_buffer_info_t info;
        EXPECT_EQ(common_hal_displayio_bitmap_get_buffer(&b, &info, QX_BUFFER_RW), 0);
        EXPECT_EQ(info.len, 72u);
        EXPECT_EQ(info.typecode, 'H');
        common_hal_displayio_bitmap_deinit(&b);
        EXPECT_NE(common_hal_displayio_bitmap_get_buffer(&b, &info, QX_BUFFER_READ), 0);
    });
    EXPECT_EQ(r.type, nullptr) << r.message;
    displayio_bitmap_t b;
    // None of these is a power of two, and zero is refused with the same message as the rest.
    for (uint32_t bits : {0u, 3u, 5u, 7u, 12u, 24u}) {
        EXPECT_RAISES(common_hal_displayio_bitmap_construct(&b, 4, 4, bits), qx_type_NotImplementedError,
                      "Invalid bits per value");
    }
    // 65535 rows of 65535 words: the byte count does not fit the machine word.
    EXPECT_RAISES(common_hal_displayio_bitmap_construct(&b, 65535, 65535, 32), qx_type_MemoryError,
                  "memory allocation failed, allocating 4294967295 bytes");
}

TEST_F(DisplayioTest, BitmapDirtyAreasAndReadOnly) {
    raised_t r = catch_raise([&] {
        displayio_bitmap_t b;
        common_hal_displayio_bitmap_construct(&b, 10, 8, 1);
        displayio_area_t tail = A(0, 0, 1, 1);
        // A dirty bitmap puts its own area in front of the list it is given and returns the new
        // head. A clean one returns the list unchanged, so calls can be chained from layer to
        // layer.
        EXPECT_EQ(displayio_bitmap_get_refresh_areas(&b, &tail), &b.dirty_area);  // new: dirty all over
        EXPECT_TRUE(same_area(b.dirty_area, A(0, 0, 10, 8)));
        EXPECT_EQ(b.dirty_area.next, &tail);
        displayio_bitmap_finish_refresh(&b);
        EXPECT_EQ(displayio_bitmap_get_refresh_areas(&b, &tail), &tail);
        // Single pixels grow one bounding box: (3, 4) covers 3..4 by 4..5 and (5, 2) covers 5..6
        // by 2..3, which together span 3, 2 to 6, 5.
        common_hal_displayio_bitmap_set_pixel(&b, 3, 4, 1);
        common_hal_displayio_bitmap_set_pixel(&b, 5, 2, 1);
        EXPECT_TRUE(same_area(b.dirty_area, A(3, 2, 6, 5)));
        // Reordered, the corners are 7, 6 to 12, 9; clipped to the 10 x 8 bitmap they are 7, 6 to
        // 10, 8, and joining them to the earlier box extends it to the far corner.
        displayio_bitmap_set_dirty(&b, 12, 9, 7, 6);  // backwards, and past the edge: clipped
        EXPECT_TRUE(same_area(b.dirty_area, A(3, 2, 10, 8)));
        displayio_bitmap_finish_refresh(&b);
        displayio_bitmap_set_dirty(&b, 20, 20, 30, 30);  // misses the bitmap: stays clean
        EXPECT_EQ(displayio_bitmap_get_refresh_areas(&b, nullptr), nullptr);
        // The x range lies inside the bitmap here, so this catches a clip that tests x and forgets
        // y.
        displayio_bitmap_set_dirty(&b, 0, 20, 5, 30);  // misses below it
        EXPECT_EQ(displayio_bitmap_get_refresh_areas(&b, nullptr), nullptr);
        displayio_bitmap_write_pixel(&b, 0, 0, 1);  // stores without marking
        EXPECT_EQ(displayio_bitmap_get_refresh_areas(&b, nullptr), nullptr);
        // Writes just outside either end of the row are dropped without an exception, and reading
        // outside gives 0. The last check shows that the earlier write at (0, 0) survived.
        displayio_bitmap_write_pixel(&b, -1, 0, 1);
        displayio_bitmap_write_pixel(&b, 10, 0, 1);
        EXPECT_EQ(common_hal_displayio_bitmap_get_pixel(&b, 10, 0), 0u);
        EXPECT_EQ(common_hal_displayio_bitmap_get_pixel(&b, 0, 0), 1u);
    });
    EXPECT_EQ(r.type, nullptr) << r.message;

    // Four 1-bit pixels take one word a row, so two words hold both rows. The set bit is in the
    // word's most significant byte, away from the pixels in use.
    static uint32_t rom[2] = {0x80000000u, 0};
    displayio_bitmap_t ro;
    common_hal_displayio_bitmap_construct_from_buffer(&ro, 4, 2, 1, rom, true);
    EXPECT_EQ(common_hal_displayio_bitmap_get_pixel(&ro, 0, 0), 0u);  // byte 0 of the word holds pixel 0
    // Unlike a fresh writable bitmap, a read-only one starts with nothing to refresh.
    EXPECT_EQ(displayio_bitmap_get_refresh_areas(&ro, nullptr), nullptr);
    EXPECT_RAISES(common_hal_displayio_bitmap_set_pixel(&ro, 0, 0, 1), qx_type_RuntimeError, "Read-only");
    EXPECT_RAISES(displayio_bitmap_write_pixel(&ro, 0, 0, 1), qx_type_RuntimeError, "Read-only");
    EXPECT_RAISES(common_hal_displayio_bitmap_fill(&ro, 1), qx_type_RuntimeError, "Read-only");
    EXPECT_RAISES(displayio_bitmap_set_dirty(&ro, 0, 0, 1, 1), qx_type_RuntimeError, "Read-only");
    // The buffer call refuses write access through its return value, where the drawing calls
    // raise. Reading stays allowed.
    qx_buffer_info_t info;
    EXPECT_NE(common_hal_displayio_bitmap_get_buffer(&ro, &info, QX_BUFFER_WRITE), 0);
    EXPECT_EQ(common_hal_displayio_bitmap_get_buffer(&ro, &info, QX_BUFFER_READ), 0);
    // The refused calls must fail before storing anything, so the caller's memory still holds its
    // first value.
    EXPECT_EQ(rom[0], 0x80000000u);
}

}  // namespace
