/*
 * Starting the workflows. USB starts here, after boot.py, so that boot.py can
 * change the drive and the USB functions; then the serial layer and the BLE
 * workflow. The USB device and the BLE workflow join here when they exist.
 */
#include "supervisor/shared/workflow.h"

#include "supervisor/shared/serial.h"

void supervisor_workflow_start() {
    serial_init();
}

void supervisor_workflow_reset() {}
