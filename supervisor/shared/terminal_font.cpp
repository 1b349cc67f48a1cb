/*
 * The console font: the sheet is generated at build time from the 6x12
 * misc-fixed font (tools/gen_font.py), 95 glyphs for code points 32..126
 * and no extra characters. Both records are constant: the sheet is a
 * read-only bitmap, which nothing writes (deinit leaves it whole).
 */
#include "supervisor/shared/terminal_font.h"

#include "shared-bindings/displayio/__init__.h"
#include "shared-bindings/fontio/__init__.h"
#include "tn_font_sheet.h"

static_assert(tn_font_sheet_width == 95 * tn_font_cell_width, "one glyph for each of code points 32..126");
static_assert(sizeof(tn_font_sheet_words) == sizeof(uint32_t) * tn_font_sheet_stride * tn_font_sheet_height);

constinit const displayio_bitmap_t supervisor_terminal_font_bitmap = {
    {&displayio_bitmap_type},
    tn_font_sheet_width,
    tn_font_sheet_height,
    const_cast<uint32_t*>(tn_font_sheet_words),
    tn_font_sheet_stride,
    1,
    3,
    7,
    {0, 0, 0, 0, nullptr},
    1,
    true,
    false,
};

namespace {
constexpr uint8_t no_extra_characters[1] = {0};
}  // namespace

constinit const fontio_builtinfont_t supervisor_terminal_font = {
    {&fontio_builtinfont_type}, &supervisor_terminal_font_bitmap, tn_font_cell_width, tn_font_sheet_height,
    no_extra_characters, 0,
};
