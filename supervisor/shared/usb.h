// The board's USB device: one composite full-speed device whose functions
// (CDC console, optional CDC data port, the ZINNWORTH drive, HID) are fixed
// by boot.py before `usb_init` runs, once per power cycle. Also the state the
// rest of the firmware asks about: whether a host has configured the device,
// and whether the USB driver holds the drive's LOCKED claim.
#pragma once

#include "shared-bindings/usb_cdc/Serial.h"

struct fs_user_mount_t;

void usb_init();
bool usb_connected();
// Null when the console port is off.
usb_cdc_serial_obj_t* usb_cdc_serial_get_console();
usb_cdc_serial_obj_t* usb_cdc_serial_get_data();
void usb_msc_release_zinnworth_lock();
bool usb_msc_holds_lock(fs_user_mount_t* volume);
void usb_msc_remount(fs_user_mount_t* volume);
void usb_disconnect();
// Before boot.py: the storage, usb_cdc and usb_hid defaults.
void usb_set_defaults();
// At every interpreter start.
void usb_setup_with_vm();

// The HID function's hooks (usb_hid's port layer).
bool usb_hid_enabled();
void usb_hid_init_devices();
void usb_hid_set_defaults();
void usb_hid_setup_devices();
