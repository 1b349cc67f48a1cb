// Simulator-side controls of the Bluetooth host stand-in, for the front end
// and tests (firmware code never includes this).
#pragma once

#include <string>

// The settings file ("bt-settings.bin", mode 0600) lives in the board's state
// directory, beside the flash files and outside the drive; without a
// directory the settings live in memory until the host starts over.
void tn_bt_settings_attach(const std::string& state_dir);
std::string tn_bt_settings_path();
// The host and the air start over as after a power cycle (between unit
// tests), keeping only the settings file.
void tn_bt_host_reset();
// The firmware's references still held on links (0 once every link is gone
// and released), and callbacks that ran while the host was not enabled.
int tn_bt_conn_refs_outstanding();
int tn_bt_callbacks_while_disabled();
