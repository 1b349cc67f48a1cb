// The console's built-in 6 x 12 font (terminalio.FONT) and its glyph sheet.
#pragma once

#include "shared-module/displayio/legacy/Bitmap.h"
#include "shared-module/fontio/BuiltinFont.h"

extern const displayio_bitmap_t supervisor_terminal_font_bitmap;
extern const fontio_builtinfont_t supervisor_terminal_font;
