#include "supervisor/shared/bluetooth/file_transfer.h"

// Placeholder until the service is built.
void supervisor_start_bluetooth_file_transfer() {}
void supervisor_bluetooth_file_transfer_background() {}
void supervisor_bluetooth_file_transfer_disconnected() {}
