// usb_hid.Device and its port layer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ports/zephyr-tn/common-hal/usb_hid/Device.h"

extern const qx_obj_type_t usb_hid_device_type;

// Stores the fields; the descriptor is copied into the collected heap.
void common_hal_usb_hid_device_construct(usb_hid_device_obj_t* self, const uint8_t* descriptor, size_t descriptor_len,
                                         uint16_t usage_page, uint16_t usage, size_t num_report_ids,
                                         const uint8_t* report_ids, const uint8_t* in_report_lengths,
                                         const uint8_t* out_report_lengths);
// The index of the report id (None: the device's only one); ValueError "Invalid report_id" otherwise.
size_t common_hal_usb_hid_device_validate_report_id(const usb_hid_device_obj_t* self, qx_obj_t report_id);
// Raises the length error for a report of the wrong length, OSError "USB error" when the host never takes it.
void common_hal_usb_hid_device_send_report(usb_hid_device_obj_t* self, const uint8_t* report, size_t len,
                                           qx_obj_t report_id);
// A new bytes object with the output report the host wrote since the last call, else None.
qx_obj_t common_hal_usb_hid_device_get_last_received_report(usb_hid_device_obj_t* self, qx_obj_t report_id);
