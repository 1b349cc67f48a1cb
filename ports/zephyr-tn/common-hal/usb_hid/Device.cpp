/*
 * The built-in HID devices (their report descriptors byte for byte as USB
 * HID 1.11 items) and the Device operations. A report the host wrote is
 * copied out inside the critical section, so the reader gets it whole
 * even while the host writes the next one.
 */
#include "shared-bindings/usb_hid/Device.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "ports/zephyr-tn/common-hal/usb_hid/usb_hid.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/translate/translate.h"
#include "zephyr/kernel.h"

namespace {

// Describes the built-in devices as constant records and serves the operations on a single device.
// Both sending and receiving first turn the caller's report id into an index, which then selects
// the matching length, buffer and updated flag in the record's parallel arrays. Sending waits for
// the interface and hands the bytes to usb_hid_submit_report. Receiving takes what the USB side
// left in the output buffer and clears its flag, so each stored report is returned once.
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
static_assert(sizeof keyboard_report_descriptor == 67 && sizeof mouse_report_descriptor == 64 &&
              sizeof consumer_control_report_descriptor == 25);

// Upper limit on how long a send waits for the host to make the interface ready.
constexpr uint32_t ready_wait_ms = 2000;

// Builds a record with a single report id at index 0. The descriptor length comes from the array
// type, and the empty initialiser leaves the buffer pointers null and the updated flags zero. The
// report lengths do not count the id byte.
template <size_t N>
constexpr usb_hid_device_obj_t builtin(const uint8_t (&descriptor)[N], uint8_t id, uint8_t in_len, uint8_t out_len,
                                       uint16_t usage_page, uint16_t usage) {
    usb_hid_device_obj_t d{};
    d.base = {&usb_hid_device_type};
    d.report_descriptor = descriptor;
    d.report_descriptor_length = N;
    d.report_ids[0] = id;
    d.in_report_lengths[0] = in_len;
    d.out_report_lengths[0] = out_len;
    d.usage_page = usage_page;
    d.usage = usage;
    d.num_report_ids = 1;
    return d;
}

}  // namespace

// Id 1, with 8 bytes to the host and 1 byte back. The mouse and consumer control records below
// have an output length of 0, so they receive nothing.
constinit const usb_hid_device_obj_t usb_hid_device_keyboard_obj =
    builtin(keyboard_report_descriptor, 1, 8, 1, 0x01, 0x06);
constinit const usb_hid_device_obj_t usb_hid_device_mouse_obj = builtin(mouse_report_descriptor, 2, 4, 0, 0x01, 0x02);
constinit const usb_hid_device_obj_t usb_hid_device_consumer_control_obj =
    builtin(consumer_control_report_descriptor, 3, 2, 0, 0x0C, 0x01);

void common_hal_usb_hid_device_construct(usb_hid_device_obj_t* self, const uint8_t* descriptor, size_t descriptor_len,
                                         uint16_t usage_page, uint16_t usage, size_t num_report_ids,
                                         const uint8_t* report_ids, const uint8_t* in_report_lengths,
                                         const uint8_t* out_report_lengths) {
    // Both limits must hold before anything is stored: the id arrays have six places, and the
    // lengths are narrowed to 8 and 16 bits further down.
    qx_arg_validate_length_max(num_report_ids, USB_HID_MAX_REPORT_IDS, QX_QSTR_report_ids);
    qx_arg_validate_length_max(descriptor_len, UINT16_MAX, QX_QSTR_report_descriptor);
    // The record keeps its own copy, so the caller's descriptor may change or go away afterwards.
    // An empty descriptor still asks for one byte, so that a null result means only that memory
    // ran out. No field has been written yet at that point.
    auto* copy = static_cast<uint8_t*>(gc_alloc(descriptor_len == 0 ? 1 : descriptor_len, 0));
    if (copy == nullptr) {
        qx_raise_msg(&qx_type_MemoryError, nullptr);
    }
    memcpy(copy, descriptor, descriptor_len);
    self->report_descriptor = copy;
    self->report_descriptor_length = static_cast<uint16_t>(descriptor_len);
    self->usage_page = usage_page;
    self->usage = usage;
    self->num_report_ids = static_cast<uint8_t>(num_report_ids);
    memcpy(self->report_ids, report_ids, num_report_ids);
    memcpy(self->in_report_lengths, in_report_lengths, num_report_ids);
    memcpy(self->out_report_lengths, out_report_lengths, num_report_ids);
}

// Returns the index of the id in the record's arrays, not the id itself. None is accepted only
// when the device has exactly one id; with two or more it would be ambiguous and raises, as does
// any other type or an unknown id.
size_t common_hal_usb_hid_device_validate_report_id(const usb_hid_device_obj_t* self, qx_obj_t report_id) {
    if (report_id == qx_const_none) {
        if (self->num_report_ids == 1) {
            return 0;
        }
    } else if (qx_obj_is_small_int(report_id)) {
        // Compared at full width, so 257 does not pass for id 1.
        qx_int_t id = QX_OBJ_SMALL_INT_VALUE(report_id);
        for (size_t i = 0; i < self->num_report_ids; i++) {
            if (self->report_ids[i] == id) {
                return i;
            }
        }
    }
    qx_raise_ValueError_varg(QX_ERROR_TEXT("Invalid %q"), QX_QSTR_report_id);
}

void common_hal_usb_hid_device_send_report(usb_hid_device_obj_t* self, const uint8_t* report, size_t len,
                                           qx_obj_t report_id) {
    size_t index = common_hal_usb_hid_device_validate_report_id(self, report_id);
    // The length must match exactly and excludes the id: the built-in mouse takes 4 bytes, and the
    // id is put in front on submission.
    qx_arg_validate_length(len, self->in_report_lengths[index], QX_QSTR_report);
    uint64_t end = supervisor_ticks_ms64() + ready_wait_ms;
    // Sleeping lets the USB thread run and set the ready flag, while background work continues.
    // Running out of time is not reported here: the submission below checks readiness again and
    // its failure raises the error.
    while (!usb_hid_ready() && supervisor_ticks_ms64() < end) {
        background_callback_run_all();
        k_sleep(K_MSEC(1));
    }
    if (!usb_hid_submit_report(self->report_ids[index], report, len)) {
        qx_raise_OSError_msg(QX_ERROR_TEXT("USB error"));
    }
}

qx_obj_t common_hal_usb_hid_device_get_last_received_report(usb_hid_device_obj_t* self, qx_obj_t report_id) {
    size_t index = common_hal_usb_hid_device_validate_report_id(self, report_id);
    // Lengths are 8-bit, so 255 bytes hold any output report.
    uint8_t report[UINT8_MAX];
    size_t len = self->out_report_lengths[index];
    common_hal_mcu_disable_interrupts();
    // The buffer pointer is checked too, since a record outside a running program has none.
    bool fresh = self->out_report_buffers_updated[index] != 0 && self->out_report_buffers[index] != nullptr;
    if (fresh) {
        memcpy(report, self->out_report_buffers[index], len);
        self->out_report_buffers_updated[index] = 0;
    }
    common_hal_mcu_enable_interrupts();
    // The bytes object is allocated only after interrupts are back on, which keeps the critical
    // section down to the copy.
    return fresh ? qx_obj_new_bytes(report, len) : qx_const_none;
}
