// The usb_hid module and its port layer's device-list calls.
#pragma once

#include <cstdint>

#include "py/obj.h"

extern const struct qx_obj_module_t usb_hid_module;

// `devices` is a tuple of usb_hid.Device; false once USB has started.
bool common_hal_usb_hid_enable(qx_obj_t devices, uint8_t boot_device);
bool common_hal_usb_hid_disable();
uint8_t common_hal_usb_hid_get_boot_device();
// The module's `devices` entry (None or the tuple of enabled devices).
void usb_hid_set_devices_entry(qx_obj_t devices);
