// The BLE file-transfer service: requests written to its transfer
// characteristic, replies notified back, run as part of the workflow step.
#pragma once

void supervisor_start_bluetooth_file_transfer();
// The request step.
void supervisor_bluetooth_file_transfer_background();
void supervisor_bluetooth_file_transfer_disconnected();
