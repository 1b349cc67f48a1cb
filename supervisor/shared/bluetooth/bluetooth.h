// The BLE workflow: the start-up pairing window, the workflow's services, and
// advertising whenever no central is connected. Its state lives outside the
// collected heap and survives program runs.
#pragma once

#include <cstdint>

// B7D10000-9E37-52A1-C40B-68D2F1A07C35, least significant byte first: the base
// of the guard and serial services' UUIDs, whose 16-bit values go into bytes 12-13.
inline constexpr uint8_t supervisor_ble_product_base_uuid[16] = {0x35, 0x7C, 0xA0, 0xF1, 0xD2, 0x68, 0x0B, 0xC4,
                                                                 0xA1, 0x52, 0x37, 0x9E, 0x00, 0x00, 0xD1, 0xB7};

void supervisor_bluetooth_init();
void supervisor_start_bluetooth();
// One workflow step.
void supervisor_bluetooth_background();
void supervisor_bluetooth_enable_workflow();
void supervisor_bluetooth_disable_workflow();
bool supervisor_bluetooth_workflow_is_enabled();
// The user asked for pairing at this boot: new centrals may bond.
bool supervisor_bluetooth_discovery_mode();
// The status line's BLE field.
void supervisor_bluetooth_status();
bool supervisor_bluetooth_status_dirty();
