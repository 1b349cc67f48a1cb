// The HID class: one device ("hid_dev_0") whose report descriptor and
// callbacks the firmware registers before the stack starts. The callbacks run
// on the USB device thread. Input reports go to the host's interrupt IN
// endpoint; the host's output reports arrive through set_report.
#pragma once

#include <cstdint>

#include "zephyr/device.h"

extern "C" {

enum : uint8_t { HID_REPORT_TYPE_INPUT = 1, HID_REPORT_TYPE_OUTPUT = 2, HID_REPORT_TYPE_FEATURE = 3 };
enum : uint8_t { HID_PROTOCOL_BOOT = 0, HID_PROTOCOL_REPORT = 1 };

struct hid_device_ops {
    void (*iface_ready)(const device* dev, bool ready);
    // The report's length in buf, or a negative error.
    int (*get_report)(const device* dev, uint8_t type, uint8_t id, uint16_t len, uint8_t* buf);
    int (*set_report)(const device* dev, uint8_t type, uint8_t id, uint16_t len, const uint8_t* buf);
    void (*set_protocol)(const device* dev, uint8_t protocol);
};

// The descriptor must stay valid while the device exists.
int hid_device_register(const device* dev, const uint8_t* rdesc, uint16_t rsize, const hid_device_ops* ops);
// -EACCES while the interface is not ready.
int hid_device_submit_report(const device* dev, uint16_t size, const uint8_t* report);
}
