/*
 * The status line as a terminal title: ESC ] 0 ; U+1F40D, the BLE state, a
 * space, the run status, a space, the version, ESC \. It goes out with
 * display output switched off for the moment, so only the consoles get the
 * escape. While suspended (boot.py, the raw REPL) nothing is written and a
 * request is remembered as forced, so the line is redrawn on resume.
 */
#include "supervisor/shared/status_bar.h"

#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/serial.h"

supervisor_status_bar_obj_t supervisor_status_bar_obj = {true, true, false};

namespace {

constexpr char title_start[] = "\x1b]0;\xf0\x9f\x90\x8d";
constexpr char title_end[] = "\x1b\\";
constexpr char version[] = "11.0.0-beta.0";

bool _suspended = false;
bool _forced_dirty = false;
background_callback_t status_bar_background_cb;

// The BLE workflow's part of the line; empty while the board has no BLE workflow.
void supervisor_bluetooth_status() {}

void status_bar_background(void*) {
    if (_suspended) {
        return;
    }
    if (_forced_dirty) {
        supervisor_status_bar_update();
    }
}

void write_title() {
    serial_write(title_start);
    supervisor_bluetooth_status();
    serial_write(" ");
    supervisor_execution_status();
    serial_write(" ");
    serial_write(version);
    serial_write(title_end);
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
        write_title();
        serial_display_write_disable(was);
    }
    // The display terminal's status row joins here.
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
