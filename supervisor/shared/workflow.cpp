/*
 * Starting the workflows. USB starts here, after boot.py, so that boot.py can
 * change the drive and the USB functions; then the serial layer and the BLE
 * workflow. The BLE workflow also takes a step at every VM start and end,
 * which restarts its advertising after a program.
 */
#include "supervisor/shared/workflow.h"

#include "shared-bindings/_bleio/Adapter.h"
#include "supervisor/shared/bluetooth/bluetooth.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/usb.h"

void supervisor_workflow_start() {
    usb_init();
    serial_init();
    bleio_reset();
    supervisor_start_bluetooth();
}

void supervisor_workflow_reset() {
    supervisor_start_bluetooth();
}
