/*
 * Maps code points to cells of a fixed-size glyph sheet and wraps the result in Python objects. A
 * glyph request first finds the index, then builds a fontio.Glyph around the shared sheet, so no
 * pixels are copied.
 */
#include "shared-module/fontio/BuiltinFont.h"

#include "py/objtuple.h"
#include "py/unicode.h"
#include "shared-bindings/fontio/__init__.h"

namespace {

constexpr uint32_t first_ascii = 32;
constexpr uint32_t last_ascii = 126;
// 126 - 32 + 1 = 95, the first index after the ASCII block.
constexpr uint8_t first_extra_glyph = last_ascii - first_ascii + 1;

}  // namespace

uint8_t fontio_builtinfont_get_glyph_index(const fontio_builtinfont_t* self, uint32_t codepoint) {
    if (codepoint >= first_ascii && codepoint <= last_ascii) {
        return static_cast<uint8_t>(codepoint - first_ascii);
    }
    const uint8_t* s = self->unicode_characters;
    const uint8_t* end = s + self->unicode_characters_len;
    // The characters have varying byte lengths, so the list is walked from its start and k counts
    // characters, not bytes. Stopping before FONTIO_NO_GLYPH keeps that value free to mean a
    // missing glyph, which limits the extras to indexes 95 to 254.
    for (unsigned k = first_extra_glyph; s < end && k < FONTIO_NO_GLYPH; ++k, s = utf8_next_char(s)) {
        if (utf8_get_char(s) == codepoint) {
            return static_cast<uint8_t>(k);
        }
    }
    return FONTIO_NO_GLYPH;
}

qx_obj_t common_hal_fontio_builtinfont_get_glyph(const fontio_builtinfont_t* self, uint32_t codepoint) {
    uint8_t index = fontio_builtinfont_get_glyph_index(self, codepoint);
    if (index == FONTIO_NO_GLYPH) {
        return qx_const_none;
    }
    // The order is that of fontio.Glyph: bitmap, tile index, width, height, dx, dy, shift_x,
    // shift_y. The advance equals the cell width.
    qx_obj_t fields[] = {
        QX_OBJ_FROM_PTR(self->bitmap),   QX_OBJ_NEW_SMALL_INT(index), QX_OBJ_NEW_SMALL_INT(self->width),
        QX_OBJ_NEW_SMALL_INT(self->height), QX_OBJ_NEW_SMALL_INT(0),  QX_OBJ_NEW_SMALL_INT(0),
        QX_OBJ_NEW_SMALL_INT(self->width), QX_OBJ_NEW_SMALL_INT(0),
    };
    return fontio_glyph_new(fields);
}

qx_obj_t common_hal_fontio_builtinfont_get_bounding_box(const fontio_builtinfont_t* self) {
    qx_obj_t size[] = {QX_OBJ_NEW_SMALL_INT(self->width), QX_OBJ_NEW_SMALL_INT(self->height)};
    return qx_obj_new_tuple(2, size);
}

qx_obj_t common_hal_fontio_builtinfont_get_bitmap(const fontio_builtinfont_t* self) {
    return QX_OBJ_FROM_PTR(self->bitmap);
}
