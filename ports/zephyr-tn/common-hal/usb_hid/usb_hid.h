// The HID function's port layer beyond the module's calls: readiness,
// report submission, the device list, and the hooks of the supervisor
// (supervisor/shared/usb.h has those of the USB set-up).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ports/zephyr-tn/common-hal/usb_hid/Device.h"

// The host has configured the HID interface.
bool usb_hid_ready();
// With a non-zero id the id byte goes first; false unless ready and taken.
bool usb_hid_submit_report(uint8_t report_id, const uint8_t* report, size_t len);
// The first device in list order that has `id`, and the id's index; null when none.
usb_hid_device_obj_t* usb_hid_get_device_with_report_id(uint8_t id, size_t* index);
// Marks the published tuple and the report buffers.
void usb_hid_gc_collect();
// At the end of a program: its heap goes, so the report buffers and the
// published tuple are forgotten; host reports are dropped until the next.
void usb_hid_release_buffers();
