// Simulator-side controls of the device registry (firmware never includes
// this): the kernel's boot-time initialisation of the chip's devices, and
// the USB functions' own lookup, which device_get_binding falls back on.
#pragma once

#include "zephyr/device.h"

// Runs every chip device's init once, as the kernel does at boot; the device
// calls run it on first use, so a program need not.
void tn_devices_boot();
const device* tn_usb_device_get_binding(const char* name);
