// The HID device record: a copy of it in the port's device list is what the
// host talks to; its report buffers exist only while a program runs.
#pragma once

#include <cstdint>

#include "py/obj.h"

inline constexpr size_t USB_HID_MAX_REPORT_IDS = 6;
inline constexpr size_t USB_HID_MAX_DEVICES = 8;

struct usb_hid_device_obj_t {
    qx_obj_base_t base;
    const uint8_t* report_descriptor;
    uint8_t* in_report_buffers[USB_HID_MAX_REPORT_IDS];
    uint8_t* out_report_buffers[USB_HID_MAX_REPORT_IDS];
    uint8_t out_report_buffers_updated[USB_HID_MAX_REPORT_IDS];
    uint16_t report_descriptor_length;
    uint8_t report_ids[USB_HID_MAX_REPORT_IDS];
    uint8_t in_report_lengths[USB_HID_MAX_REPORT_IDS];
    uint8_t out_report_lengths[USB_HID_MAX_REPORT_IDS];
    uint16_t usage_page;
    uint16_t usage;
    uint8_t num_report_ids;
};

extern const usb_hid_device_obj_t usb_hid_device_keyboard_obj;
extern const usb_hid_device_obj_t usb_hid_device_mouse_obj;
extern const usb_hid_device_obj_t usb_hid_device_consumer_control_obj;
