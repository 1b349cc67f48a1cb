/*
 * A font of fixed-size glyphs on one constant glyph sheet: glyph k occupies
 * columns k * width .. k * width + width - 1 of the sheet's single row of
 * cells. Code points 32..126 are glyphs 0..94; the extra characters listed in
 * unicode_characters (UTF-8, in glyph order) follow from glyph 95. Fonts of
 * this kind exist only as constants.
 */
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "shared-module/displayio/legacy/Bitmap.h"

struct fontio_builtinfont_t {
    qx_obj_base_t base;
    const displayio_bitmap_t* bitmap;
    uint8_t width;
    uint8_t height;
    const uint8_t* unicode_characters;
    uint16_t unicode_characters_len;
};

constexpr uint8_t FONTIO_NO_GLYPH = 0xFF;

// The glyph's index on the sheet, FONTIO_NO_GLYPH when the font lacks it.
uint8_t fontio_builtinfont_get_glyph_index(const fontio_builtinfont_t* self, uint32_t codepoint);
// A fontio.Glyph, or None when the font has no glyph for the code point.
qx_obj_t common_hal_fontio_builtinfont_get_glyph(const fontio_builtinfont_t* self, uint32_t codepoint);
qx_obj_t common_hal_fontio_builtinfont_get_bounding_box(const fontio_builtinfont_t* self);
qx_obj_t common_hal_fontio_builtinfont_get_bitmap(const fontio_builtinfont_t* self);
