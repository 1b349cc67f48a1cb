/*
 * The status line as a terminal title: ESC ] 0 ; U+1F40D, the BLE state, a
 * space, the run status, a space, the version, ESC \. It goes out with
 * display output switched off for the moment, so only the consoles get the
 * escape; then, with console output off, to the display terminal's status
 * row, where the version is shortened to what the row has left. While suspended (boot.py, the raw REPL) nothing is written and a
 * request is remembered as forced, so the line is redrawn on resume.
 */
#include "supervisor/shared/status_bar.h"

#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/bluetooth/bluetooth.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/version.h"

supervisor_status_bar_obj_t supervisor_status_bar_obj = {true, true, false};

namespace {

constexpr char title_start[] = "\x1b]0;\xf0\x9f\x90\x8d";
constexpr char title_end[] = "\x1b\\";

bool _suspended = false;
bool _forced_dirty = false;
background_callback_t status_bar_background_cb;

void status_bar_background(void*) {
    if (_suspended) {
        return;
    }
    if (_forced_dirty || supervisor_bluetooth_status_dirty()) {
        supervisor_status_bar_update();
    }
}

void write_title_start() {
    serial_write(title_start);
    supervisor_bluetooth_status();
    serial_write(" ");
    supervisor_execution_status();
    serial_write(" ");
}

// The version as far as the row's free columns take it: whole, cut with
// "..", or only ".." at the row's end when the row is already full.
void write_fitting_version() {
    terminalio_terminal_obj_t& t = supervisor_terminal;
    constexpr uint32_t whole = sizeof(supervisor_firmware_version) - 1;
    uint16_t width = t.status_bar->width_in_tiles;
    uint32_t free = t.status_y == 0 && t.status_x < width ? uint32_t{width} - t.status_x : 0;
    if (free >= whole) {
        serial_write(supervisor_firmware_version);
        return;
    }
    if (free >= 2) {
        serial_write_substring(supervisor_firmware_version, free - 2);
    } else {
        t.status_x = width >= 2 ? static_cast<uint16_t>(width - 2) : 0;
        t.status_y = 0;
    }
    serial_write("..");
}

void write_display_title() {
    if (!supervisor_status_bar_obj.display || supervisor_terminal.status_bar == nullptr) {
        return;
    }
    // The terminal slot is a host's own output (tindral-run's), no display: it gets no title.
    bool was = serial_console_write_disable(true);
    const serial_channel_t* host = serial_channel_set(serial_slot_t::terminal, nullptr);
    write_title_start();
    write_fitting_version();
    serial_write(title_end);
    serial_channel_set(serial_slot_t::terminal, host);
    serial_console_write_disable(was);
}

}  // namespace

void supervisor_status_bar_init() {
    status_bar_background_cb = {status_bar_background, nullptr, nullptr, nullptr};
    supervisor_status_bar_obj = {true, true, false};
    _suspended = false;
    _forced_dirty = false;
}

void supervisor_status_bar_request_update(bool force_dirty) {
    if (force_dirty) {
        _forced_dirty = true;
    }
    background_callback_add_core(&status_bar_background_cb);
}

void supervisor_status_bar_update() {
    if (_suspended) {
        supervisor_status_bar_request_update(true);
        return;
    }
    _forced_dirty = false;
    supervisor_status_bar_obj.written = true;
    if (supervisor_status_bar_obj.console && serial_connected()) {
        bool was = serial_display_write_disable(true);
        write_title_start();
        serial_write(supervisor_firmware_version);
        serial_write(title_end);
        serial_display_write_disable(was);
    }
    write_display_title();
}

void supervisor_status_bar_suspend() {
    _suspended = true;
}

void supervisor_status_bar_resume() {
    _suspended = false;
    supervisor_status_bar_request_update(false);
}

void supervisor_status_bar_clear() {
    if (_suspended) {
        return;
    }
    bool was = serial_display_write_disable(true);
    serial_write("\x1b]0;\x1b\\");
    serial_display_write_disable(was);
}

void supervisor_status_bar_set_console(bool on) {
    if (on == supervisor_status_bar_obj.console) {
        return;
    }
    if (supervisor_status_bar_obj.written) {
        supervisor_status_bar_clear();
    }
    supervisor_status_bar_obj.console = on;
    supervisor_status_bar_update();
}

void supervisor_status_bar_set_display(bool on) {
    if (on == supervisor_status_bar_obj.display) {
        return;
    }
    if (supervisor_status_bar_obj.written) {
        terminalio_terminal_clear_status_bar(&supervisor_terminal);
    }
    supervisor_status_bar_obj.display = on;
    supervisor_status_bar_update();
}
