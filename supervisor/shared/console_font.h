// The console's choice of font file: the LVGL font the setting
// ZINNWORTH_TERMINAL_FONT names on the main volume, else the default path,
// kept only when it opens as a font and has a glyph for the space. The
// console terminal on a display (its start-up sizes the layout from the
// answer and builds the font for real) calls it; any trouble means the
// built-in font, without a message.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t SUPERVISOR_CONSOLE_FONT_PATH_SIZE = 128;
constexpr char SUPERVISOR_CONSOLE_FONT_DEFAULT[] = "/fonts/terminal.lvfontbin";

// True with the chosen path in path (SUPERVISOR_CONSOLE_FONT_PATH_SIZE bytes) and the glyph cell's size.
bool supervisor_console_font_choose(char* path, uint16_t* glyph_width, uint16_t* glyph_height);
