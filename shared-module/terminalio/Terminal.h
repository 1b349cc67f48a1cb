/*
 * A character terminal drawn by tile grids: it owns no pixels, only writes
 * glyph indexes into the cells of a scroll-area grid (and of an optional
 * one-row status bar) built over the font's glyph sheet. It scrolls by
 * moving the grid's wrap-around top row, so a scroll rewrites one row of
 * cells and copies none. Grid row top_left_y is the top screen line; the row
 * before it (cyclically) is the bottom line.
 *
 * Writes are UTF-8 with a small set of escape sequences. Nothing of a
 * sequence carries over between writes except an operating-system command
 * (a status-bar title), which lasts until ESC '\' arrives. Cursor and status
 * positions always lie inside their grids.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "shared-module/displayio/legacy/TileGrid.h"

struct terminalio_terminal_obj_t {
    qx_obj_base_t base;
    qx_obj_t font;
    uint16_t cursor_x;
    uint16_t cursor_y;
    displayio_tilegrid_t* scroll_area;  // null: the terminal is stopped
    displayio_tilegrid_t* status_bar;   // null: no title row
    uint16_t status_x;
    uint16_t status_y;
    uint16_t vt_scroll_top;
    uint16_t vt_scroll_end;
    uint16_t osc_command;
    bool in_osc_command;
};

void common_hal_terminalio_terminal_construct(terminalio_terminal_obj_t* self, displayio_tilegrid_t* scroll_area,
                                              qx_obj_t font, displayio_tilegrid_t* status_bar);
// Interprets len bytes; answers len.
size_t common_hal_terminalio_terminal_write(terminalio_terminal_obj_t* self, const uint8_t* data, size_t len);
// Blanks the title row, releasing its glyphs.
void terminalio_terminal_clear_status_bar(terminalio_terminal_obj_t* self);
uint16_t common_hal_terminalio_terminal_get_cursor_x(const terminalio_terminal_obj_t* self);
uint16_t common_hal_terminalio_terminal_get_cursor_y(const terminalio_terminal_obj_t* self);
bool common_hal_terminalio_terminal_ready_to_tx(const terminalio_terminal_obj_t* self);
