// Whether the ZINNWORTH drive is presented over USB, and switching it. The
// flag is set again before every boot.py; a drive switched off before USB
// starts leaves the mass-storage function out of the device, one switched
// off later answers the host's status queries with "no media".
#pragma once

bool storage_usb_enabled();
void storage_usb_set_defaults();
// Off: Python becomes the writer and the USB driver's claim is released;
// on: the host's writable state from before is restored.
void usb_drive_set_enabled(bool enabled);
// A remount of the volume decides its writer anew: the state saved by a disable is dropped.
void usb_drive_forget_saved_writable();
