/*
 * The HID function on the RTOS's HID class: the enabled device list, the
 * joined report descriptor, the per-program report buffers and the stack's
 * callbacks.
 *
 * boot.py's enable copies the devices into `enabled_devices` and joins their
 * descriptors at once into one port-heap block, which the copies point into:
 * a Device made in boot.py has its descriptor in that program's heap, which
 * is gone by the time USB starts. The stack keeps the joined block for good.
 *
 * Each program start makes `hid_devices` from the enabled list (or the boot
 * keyboard or mouse while the host asks for the boot protocol) with report
 * buffers in that program's heap; its end forgets them. The stack's callbacks
 * run on the USB device thread and touch the buffers only inside the critical
 * section, so a host report that arrives between programs, or before a
 * program has its buffers, finds none and is dropped, and a reader never
 * sees a report half written.
 */
#include "ports/zephyr-tn/common-hal/usb_hid/usb_hid.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/gc.h"
#include "py/objtuple.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "shared-bindings/usb_hid/Device.h"
#include "shared-bindings/usb_hid/__init__.h"
#include "supervisor/port.h"
#include "supervisor/shared/translate/translate.h"
#include "supervisor/shared/usb.h"
#include "zephyr/rtos_errno.h"
#include "zephyr/usb/class/usbd_hid.h"

namespace {

constexpr uint8_t BOOT_KEYBOARD = 1;
constexpr size_t max_report_length = 255;

constinit usb_hid_device_obj_t enabled_devices[USB_HID_MAX_DEVICES] = {};
size_t num_enabled_devices = 0;
uint8_t hid_boot_device = 0;
uint8_t* hid_report_descriptor = nullptr;
uint16_t hid_report_descriptor_length = 0;
bool hid_registered = false;

// The program's list; its buffers change only inside the critical section.
constinit usb_hid_device_obj_t hid_devices[USB_HID_MAX_DEVICES] = {};
size_t num_hid_devices = 0;
qx_obj_t hid_devices_tuple = QX_OBJ_NULL;

std::atomic<bool> hid_interface_ready{false};
std::atomic<bool> hid_boot_device_requested{false};

constexpr usb_hid_device_obj_t boot_device_obj(uint8_t in_len, uint8_t out_len, uint16_t usage) {
    usb_hid_device_obj_t d{};
    d.base = {&usb_hid_device_type};
    d.in_report_lengths[0] = in_len;
    d.out_report_lengths[0] = out_len;
    d.usage_page = 0x01;
    d.usage = usage;
    d.num_report_ids = 1;
    return d;
}
constinit const usb_hid_device_obj_t boot_keyboard_obj = boot_device_obj(8, 1, 0x06);
constinit const usb_hid_device_obj_t boot_mouse_obj = boot_device_obj(4, 0, 0x02);

const device* hid_device() {
    return device_get_binding("hid_dev_0");
}

using device_list = const usb_hid_device_obj_t* const*;

// Every report id of the devices once, and an id 0 only on a device alone.
void check_report_ids(device_list devices, size_t n) {
    bool seen[256] = {};
    for (size_t i = 0; i < n; i++) {
        const usb_hid_device_obj_t* d = devices[i];
        for (size_t k = 0; k < d->num_report_ids; k++) {
            uint8_t id = d->report_ids[k];
            if (id == 0 && n > 1) {
                qx_raise_ValueError_varg(QX_ERROR_TEXT("A device with %q 0 must be the only device"),
                                         QX_QSTR_report_id);
            }
            if (seen[id]) {
                qx_raise_ValueError_varg(QX_ERROR_TEXT("%q %d is used twice"), QX_QSTR_report_id, id);
            }
            seen[id] = true;
        }
    }
}

// The devices' descriptors, joined in list order in one port-heap block.
uint8_t* join_descriptors(device_list devices, size_t n, uint16_t* total) {
    size_t len = 0;
    for (size_t i = 0; i < n; i++) {
        len += devices[i]->report_descriptor_length;
    }
    if (len > UINT16_MAX) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("Invalid %q"), QX_QSTR_report_descriptor);
    }
    auto* joined = static_cast<uint8_t*>(port_malloc(len == 0 ? 1 : len, false));
    if (joined == nullptr) {
        qx_raise_msg(&qx_type_MemoryError, nullptr);
    }
    size_t at = 0;
    for (size_t i = 0; i < n; i++) {
        memcpy(joined + at, devices[i]->report_descriptor, devices[i]->report_descriptor_length);
        at += devices[i]->report_descriptor_length;
    }
    *total = static_cast<uint16_t>(len);
    return joined;
}

// A copy of `d` pointing into the joined descriptor, without buffers.
void copy_device(usb_hid_device_obj_t* to, const usb_hid_device_obj_t& d, const uint8_t* descriptor) {
    *to = d;
    to->report_descriptor = descriptor;
    memset(to->in_report_buffers, 0, sizeof to->in_report_buffers);
    memset(to->out_report_buffers, 0, sizeof to->out_report_buffers);
    memset(to->out_report_buffers_updated, 0, sizeof to->out_report_buffers_updated);
}

// Without a heap (before any program) the list is published at the next start.
void publish_devices() {
    if (!gc_alloc_possible()) {
        return;
    }
    qx_obj_t items[USB_HID_MAX_DEVICES];
    for (size_t i = 0; i < num_hid_devices; i++) {
        items[i] = QX_OBJ_FROM_PTR(&hid_devices[i]);
    }
    hid_devices_tuple = qx_obj_new_tuple(num_hid_devices, items);
    usb_hid_set_devices_entry(hid_devices_tuple);
}

void activate(const usb_hid_device_obj_t* list, size_t n) {
    common_hal_mcu_disable_interrupts();
    for (size_t i = 0; i < n; i++) {
        hid_devices[i] = list[i];
    }
    num_hid_devices = n;
    common_hal_mcu_enable_interrupts();
}

uint8_t* new_buffer(uint8_t len) {
    return len == 0 ? nullptr : static_cast<uint8_t*>(gc_alloc(len, 0));
}

void make_buffers() {
    usb_hid_device_obj_t made[USB_HID_MAX_DEVICES];
    for (size_t i = 0; i < num_hid_devices; i++) {
        made[i] = hid_devices[i];
        for (size_t k = 0; k < made[i].num_report_ids; k++) {
            made[i].in_report_buffers[k] = new_buffer(made[i].in_report_lengths[k]);
            made[i].out_report_buffers[k] = new_buffer(made[i].out_report_lengths[k]);
            made[i].out_report_buffers_updated[k] = 0;
            if (made[i].in_report_buffers[k] != nullptr) {
                memset(made[i].in_report_buffers[k], 0, made[i].in_report_lengths[k]);
            }
        }
    }
    activate(made, num_hid_devices);
}

// ---- the stack's callbacks (USB device thread)

void hid_iface_ready(const device*, bool ready) {
    hid_interface_ready = ready;
}

void hid_set_protocol(const device*, uint8_t protocol) {
    hid_boot_device_requested = protocol == HID_PROTOCOL_BOOT;
}

int copy_input_report(uint8_t id, uint16_t len, uint8_t* buf) {
    size_t index = 0;
    usb_hid_device_obj_t* d = usb_hid_get_device_with_report_id(id, &index);
    if (d == nullptr || d->in_report_buffers[index] == nullptr) {
        return 0;
    }
    if (len == 0) {
        return 0;  // no room for a byte
    }
    size_t offset = id != 0 ? 1 : 0;
    buf[0] = id;
    size_t n = std::min<size_t>(len - offset, d->in_report_lengths[index]);
    memcpy(buf + offset, d->in_report_buffers[index], n);
    return static_cast<int>(n + offset);
}

int hid_get_report(const device*, uint8_t type, uint8_t id, uint16_t len, uint8_t* buf) {
    if (type != HID_REPORT_TYPE_INPUT && type != HID_REPORT_TYPE_FEATURE) {
        return -ZEPHYR_ENOTSUP;
    }
    common_hal_mcu_disable_interrupts();
    int n = copy_input_report(id, len, buf);
    common_hal_mcu_enable_interrupts();
    return n;
}

// The report whose data is exactly an id-0 device's output report.
bool is_report_zero(uint16_t len) {
    size_t index = 0;
    usb_hid_device_obj_t* d = usb_hid_get_device_with_report_id(0, &index);
    return d != nullptr && d->out_report_buffers[index] != nullptr && d->out_report_lengths[index] == len;
}

int store_output_report(uint8_t id, uint16_t len, const uint8_t* buf) {
    if (id != 0 && buf[0] == id) {
        buf++;
        len--;
    } else if (id == 0 && !is_report_zero(len)) {
        id = buf[0];
        buf++;
        len--;
    }
    size_t index = 0;
    usb_hid_device_obj_t* d = usb_hid_get_device_with_report_id(id, &index);
    if (d == nullptr || d->out_report_buffers[index] == nullptr || d->out_report_lengths[index] != len) {
        return -ZEPHYR_EINVAL;
    }
    memcpy(d->out_report_buffers[index], buf, len);
    d->out_report_buffers_updated[index] = 1;
    return 0;
}

int hid_set_report(const device*, uint8_t, uint8_t id, uint16_t len, const uint8_t* buf) {
    if (len == 0) {
        return 0;  // nothing to store, not even an id
    }
    common_hal_mcu_disable_interrupts();
    int err = store_output_report(id, len, buf);
    common_hal_mcu_enable_interrupts();
    return err;
}

constinit const hid_device_ops hid_ops = {hid_iface_ready, hid_get_report, hid_set_report, hid_set_protocol};


// Refused once the stack has the joined descriptor: it keeps using that block.
bool enable_devices(device_list devices, size_t n, uint8_t boot_device) {
    if (hid_interface_ready || hid_registered) {
        return false;
    }
    qx_arg_validate_length_max(n, USB_HID_MAX_DEVICES, QX_QSTR_devices);
    check_report_ids(devices, n);
    uint16_t total = 0;
    uint8_t* joined = join_descriptors(devices, n, &total);
    port_free(hid_report_descriptor);
    hid_report_descriptor = joined;
    hid_report_descriptor_length = total;
    size_t at = 0;
    for (size_t i = 0; i < n; i++) {
        copy_device(&enabled_devices[i], *devices[i], joined + at);
        at += devices[i]->report_descriptor_length;
    }
    num_enabled_devices = n;
    hid_boot_device = boot_device;
    activate(enabled_devices, n);
    publish_devices();
    return true;
}

}  // namespace

// ---- the module's calls

bool common_hal_usb_hid_enable(qx_obj_t devices, uint8_t boot_device) {
    size_t n = 0;
    qx_obj_t* items = nullptr;
    qx_obj_tuple_get(devices, &n, &items);
    qx_arg_validate_length_max(n, USB_HID_MAX_DEVICES, QX_QSTR_devices);
    const usb_hid_device_obj_t* list[USB_HID_MAX_DEVICES];
    for (size_t i = 0; i < n; i++) {
        list[i] = static_cast<const usb_hid_device_obj_t*>(QX_OBJ_TO_PTR(items[i]));
    }
    return enable_devices(list, n, boot_device);
}

bool common_hal_usb_hid_disable() {
    return common_hal_usb_hid_enable(qx_const_empty_tuple, 0);
}

uint8_t common_hal_usb_hid_get_boot_device() {
    return hid_boot_device_requested ? hid_boot_device : 0;
}

// ---- the supervisor's hooks

void usb_hid_set_defaults() {
    hid_boot_device_requested = false;
    hid_interface_ready = false;
    const usb_hid_device_obj_t* const defaults[] = {&usb_hid_device_keyboard_obj, &usb_hid_device_mouse_obj,
                                                    &usb_hid_device_consumer_control_obj};
    enable_devices(defaults, QX_ARRAY_SIZE(defaults), 0);
}

bool usb_hid_enabled() {
    return num_enabled_devices > 0;
}

void usb_hid_init_devices() {
    const device* dev = hid_device();
    if (!usb_hid_enabled() || dev == nullptr || hid_report_descriptor == nullptr) {
        return;
    }
    hid_registered = hid_device_register(dev, hid_report_descriptor, hid_report_descriptor_length, &hid_ops) == 0;
}

void usb_hid_setup_devices() {
    if (hid_boot_device_requested) {
        usb_hid_device_obj_t boot = hid_boot_device == BOOT_KEYBOARD ? boot_keyboard_obj : boot_mouse_obj;
        activate(&boot, 1);
    } else {
        activate(enabled_devices, num_enabled_devices);
    }
    publish_devices();
    make_buffers();
}

void usb_hid_release_buffers() {
    usb_hid_set_devices_entry(qx_const_none);
    hid_devices_tuple = QX_OBJ_NULL;
    activate(enabled_devices, num_enabled_devices);
}

void usb_hid_gc_collect() {
    gc_collect_root(reinterpret_cast<void**>(&hid_devices_tuple), 1);
    for (size_t i = 0; i < num_hid_devices; i++) {
        gc_collect_root(reinterpret_cast<void**>(hid_devices[i].in_report_buffers), 2 * USB_HID_MAX_REPORT_IDS);
    }
}

bool usb_hid_ready() {
    return hid_registered && hid_interface_ready;
}

bool usb_hid_submit_report(uint8_t report_id, const uint8_t* report, size_t len) {
    uint8_t buffer[max_report_length + 1];
    size_t offset = report_id != 0 ? 1 : 0;
    if (!usb_hid_ready() || len > max_report_length) {
        return false;
    }
    buffer[0] = report_id;
    memcpy(buffer + offset, report, len);
    return hid_device_submit_report(hid_device(), static_cast<uint16_t>(len + offset), buffer) == 0;
}

usb_hid_device_obj_t* usb_hid_get_device_with_report_id(uint8_t id, size_t* index) {
    for (size_t i = 0; i < num_hid_devices; i++) {
        for (size_t k = 0; k < hid_devices[i].num_report_ids; k++) {
            if (hid_devices[i].report_ids[k] == id) {
                *index = k;
                return &hid_devices[i];
            }
        }
    }
    return nullptr;
}
