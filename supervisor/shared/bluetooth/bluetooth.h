// The BLE workflow: the start-up pairing window, the workflow's services, and
// advertising whenever no central is connected. Its state lives outside the
// collected heap and survives program runs.
#pragma once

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
