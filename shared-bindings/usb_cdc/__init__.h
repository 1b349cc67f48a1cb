// The usb_cdc module: which CDC ports the next USB set-up builds, and the
// published port objects. The flags change only before USB starts; the
// set-up reads them once.
#pragma once

#include "py/obj.h"
#include "shared-bindings/usb_cdc/Serial.h"

extern const struct qx_obj_module_t usb_cdc_module;

void usb_cdc_set_defaults();
bool usb_cdc_console_enabled();
bool usb_cdc_data_enabled();
bool common_hal_usb_cdc_enable(bool console, bool data);
bool common_hal_usb_cdc_disable();
// Publishes a port as usb_cdc.console / usb_cdc.data (null: None).
void usb_cdc_set_console(usb_cdc_serial_obj_t* serial);
void usb_cdc_set_data(usb_cdc_serial_obj_t* serial);
