// The HID function's place in the composite device: the report descriptor
// registered with the stack (the built-in keyboard, mouse and consumer
// control devices joined), readiness and report submission. The usb_hid
// module's device list plugs in here.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether the next USB set-up includes the HID function with the built-in
// devices (the default) or leaves it out.
void tn_usb_hid_use_builtin_devices(bool on);
bool usb_hid_ready();
// With a non-zero id the id byte goes first; false unless the host has the
// interface ready and took the report.
bool usb_hid_submit_report(uint8_t report_id, const uint8_t* report, size_t len);
// The host asked for the boot protocol.
bool usb_hid_boot_protocol_requested();
