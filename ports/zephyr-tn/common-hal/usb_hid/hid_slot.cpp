/*
 * The HID function slot. The joined report descriptor lives in the port
 * heap because the stack keeps using it after set-up. The stack's callbacks
 * run on the USB device thread and touch only the two flags; the host's
 * output reports are refused until a device list with output buffers
 * exists.
 */
#include "ports/zephyr-tn/common-hal/usb_hid/hid_slot.h"

#include <atomic>
#include <cstring>

#include "supervisor/port.h"
#include "supervisor/shared/usb.h"
#include "zephyr/rtos_errno.h"
#include "zephyr/usb/class/usbd_hid.h"

namespace {

// Registers one fixed set of devices with the USB stack and passes reports to it. The defaults are
// set first, then the choice to leave the devices out can be made, and usb_hid_init_devices acts
// on that choice when it joins the descriptors. From then on the stack reports readiness and
// protocol through the callbacks, and submission depends on both the joined block and the ready
// flag.
constexpr uint8_t keyboard_report_descriptor[] = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25,
    0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06, 0x75,
    0x08, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x05, 0x07, 0x19, 0x00, 0x2A, 0xFF, 0x00, 0x81, 0x00, 0xC0,
};
constexpr uint8_t mouse_report_descriptor[] = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x85, 0x02, 0x05, 0x09, 0x19, 0x01,
    0x29, 0x05, 0x15, 0x00, 0x25, 0x01, 0x95, 0x05, 0x75, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x03,
    0x81, 0x01, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02,
    0x81, 0x06, 0x09, 0x38, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x01, 0x81, 0x06, 0xC0, 0xC0,
};
constexpr uint8_t consumer_control_report_descriptor[] = {
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x03, 0x75, 0x10, 0x95, 0x01, 0x15,
    0x01, 0x26, 0x8C, 0x02, 0x19, 0x01, 0x2A, 0x8C, 0x02, 0x81, 0x00, 0xC0,
};
// Guards the tables against a lost or extra byte; joined they make 67 + 64 + 25 = 156 bytes.
static_assert(sizeof keyboard_report_descriptor == 67 && sizeof mouse_report_descriptor == 64 &&
              sizeof consumer_control_report_descriptor == 25);

struct descriptor_part {
    const uint8_t* bytes;
    size_t len;
};
constexpr descriptor_part builtin_devices[] = {
    {keyboard_report_descriptor, sizeof keyboard_report_descriptor},
    {mouse_report_descriptor, sizeof mouse_report_descriptor},
    {consumer_control_report_descriptor, sizeof consumer_control_report_descriptor},
};
// Includes the id byte, so a report with an id can carry at most 63 bytes of data.
constexpr size_t report_buffer_size = 64;

bool use_builtin = true;
// Stays null until set-up has allocated the block, which also keeps usb_hid_ready false.
uint8_t* hid_report_descriptor = nullptr;
// Atomic because the USB thread writes these two flags while the program's thread reads them.
std::atomic<bool> hid_interface_ready{false};
std::atomic<bool> hid_boot_device_requested{false};

void hid_iface_ready(const device*, bool ready) {
    hid_interface_ready = ready;
}

void hid_set_protocol(const device*, uint8_t protocol) {
    hid_boot_device_requested = protocol == HID_PROTOCOL_BOOT;
}

// Input and feature requests are answered with zero and the buffer is left unwritten, as no last
// report is kept here. Other types are refused as unsupported.
int hid_get_report(const device*, uint8_t type, uint8_t, uint16_t, uint8_t*) {
    return type == HID_REPORT_TYPE_INPUT || type == HID_REPORT_TYPE_FEATURE ? 0 : -ZEPHYR_ENOTSUP;
}

int hid_set_report(const device*, uint8_t, uint8_t, uint16_t, const uint8_t*) {
    return -ZEPHYR_EINVAL;
}

constinit const hid_device_ops hid_ops = {hid_iface_ready, hid_get_report, hid_set_report, hid_set_protocol};

const device* hid_device() {
    return device_get_binding("hid_dev_0");
}

}  // namespace

// Only records the choice. It has to come after usb_hid_set_defaults, which turns the devices back
// on, and before usb_hid_init_devices, which reads it.
void tn_usb_hid_use_builtin_devices(bool on) {
    use_builtin = on;
}

void usb_hid_set_defaults() {
    hid_boot_device_requested = false;
    hid_interface_ready = false;
    use_builtin = true;
}

bool usb_hid_enabled() {
    return use_builtin;
}

void usb_hid_init_devices() {
    const device* dev = hid_device();
    // Without the devices enabled or the HID device present, nothing is allocated and the slot
    // stays unready.
    if (!usb_hid_enabled() || dev == nullptr) {
        return;
    }
    size_t total = 0;
    for (const descriptor_part& part : builtin_devices) {
        total += part.len;
    }
    // The size is summed first so that one block holds every part. If the allocation fails, the
    // function is not registered and reports are refused.
    hid_report_descriptor = static_cast<uint8_t*>(port_malloc(total, false));
    if (hid_report_descriptor == nullptr) {
        return;
    }
    size_t at = 0;
    for (const descriptor_part& part : builtin_devices) {
        // The parts land at offsets 0, 67 and 131.
        memcpy(hid_report_descriptor + at, part.bytes, part.len);
        at += part.len;
    }
    hid_device_register(dev, hid_report_descriptor, static_cast<uint16_t>(total), &hid_ops);
}

void usb_hid_setup_devices() {}

bool usb_hid_ready() {
    return hid_report_descriptor != nullptr && hid_interface_ready;
}

bool usb_hid_boot_protocol_requested() {
    return hid_boot_device_requested;
}

// Returns false without sending when the interface is not ready or the report does not fit, and
// also when the stack refuses it.
bool usb_hid_submit_report(uint8_t report_id, const uint8_t* report, size_t len) {
    uint8_t buffer[report_buffer_size];
    size_t offset = report_id != 0 ? 1 : 0;
    if (!usb_hid_ready() || len + offset > sizeof buffer) {
        return false;
    }
    // With id 0 the offset is 0, so the copy below overwrites this byte and the data goes out
    // without an id. With id 2 and 4 bytes of data, 5 bytes are sent.
    buffer[0] = report_id;
    memcpy(buffer + offset, report, len);
    return hid_device_submit_report(hid_device(), static_cast<uint16_t>(len + offset), buffer) == 0;
}
