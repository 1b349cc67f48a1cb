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
// References the firmware still holds on links that are gone and reported.
int tn_bt_conn_refs_on_gone_links();
// The host's contract as every test's end checks it: "" when it held since
// the host last started over, else what broke it (callbacks while the host
// was not enabled, references kept on links gone, notifications longer than
// the link's MTU - 3 and advertising sets over 31 bytes on the air).
std::string tn_bt_invariant_breaches();
