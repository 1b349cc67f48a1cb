/*
 * Starting the workflows. USB starts here, after boot.py, so that boot.py can
 * change the drive and the USB functions; then the serial layer and the BLE
 * workflow. The BLE workflow joins here when it exists.
 */
#include "supervisor/shared/workflow.h"

#include "shared-bindings/_bleio/Adapter.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/usb.h"

void supervisor_workflow_start() {
    usb_init();
    serial_init();
    bleio_reset();
}

void supervisor_workflow_reset() {}
