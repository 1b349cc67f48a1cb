// The status line: a one-line summary (marker, BLE state, what runs or how the
// last run ended, firmware version) sent to the serial console as a terminal
// title and drawn on the display terminal's status row. Updates are done by a background callback, so callers only ask.
#pragma once

struct supervisor_status_bar_obj_t {
    bool console;
    bool display;
    bool written;   // a status line has been written since start-up
};

extern supervisor_status_bar_obj_t supervisor_status_bar_obj;

void supervisor_status_bar_init();
void supervisor_status_bar_request_update(bool force_dirty);
void supervisor_status_bar_update();
void supervisor_status_bar_suspend();
void supervisor_status_bar_resume();
void supervisor_status_bar_clear();
// Switches the console output; a change after a line was written clears it first.
void supervisor_status_bar_set_console(bool on);
// The same for the display terminal's status row.
void supervisor_status_bar_set_display(bool on);

// The run-status part of the line (owned by the main loop).
void supervisor_execution_status();
