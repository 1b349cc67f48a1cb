// The console on a display: the splash group (the console terminal's two
// grids and the mascot sprite) that every display shows while a program has
// set no root group of its own, and the operations that size and start the
// console terminal for a display and stop it.
#pragma once

#include <cstdint>

#include "shared-module/displayio/legacy/Group.h"
#include "shared-module/terminalio/Terminal.h"

extern terminalio_terminal_obj_t supervisor_terminal;
extern displayio_tilegrid_t supervisor_terminal_scroll_area_text_grid;
extern displayio_tilegrid_t supervisor_terminal_status_bar_text_grid;
extern displayio_tilegrid_t supervisor_vemmick_sprite;
// displayio.TINDRAL_TERMINAL.
extern displayio_group_t tindral_splash;

// Sizes the console for a display of width x height logical pixels and
// starts it; nothing when it already runs. The console stays off when it
// cannot fit or its tile storage cannot be had.
void supervisor_start_terminal(uint16_t width_px, uint16_t height_px);
void supervisor_stop_terminal();
bool supervisor_terminal_started();
// Console output for the terminal; nothing drawn while it is stopped.
void supervisor_terminal_write(const char* text, uint32_t len);

// The collector hook: a program may have given the layers its own bitmaps or palettes.
void supervisor_splash_collect_ptrs();
// The splash group, its layers' own bitmaps and palettes back, at (0, 0) as root of a display core; false when another
// display or group holds it.
bool supervisor_show_splash(struct displayio_display_core_t* core);
