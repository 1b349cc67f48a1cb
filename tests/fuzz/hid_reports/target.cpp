// The HID function's readers of host requests: set-report (output and
// feature) and get-report of any type, id and length, with program starts
// and ends in between (buffers made and dropped), SET_PROTOCOL, and the
// program reading what the host wrote. Each input is a list of steps: an
// action byte, an id byte, a length byte, and for set-report that many
// data bytes. The device list covers an id-0-free set with ids 1, 2, 3
// (the built-in devices) and a vendor device with reports 4 (in 3, out 2),
// 5 (in 0, out 255) and 6 (in 64, out 0).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ports/zephyr-tn/common-hal/usb_hid/usb_hid.h"
#include "py/gc.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "shared-bindings/usb_hid/Device.h"
#include "shared-bindings/usb_hid/__init__.h"
#include "sim/host/usb_host.h"
#include "supervisor/port.h"
#include "supervisor/shared/usb.h"
#include "tests/fuzz/support.h"
#include "zephyr/kernel.h"

namespace {

using bytes = std::vector<uint8_t>;

enum : uint8_t { SET_OUTPUT, SET_FEATURE, GET_REPORT, PROGRAM_END, PROGRAM_START, READ_LAST, SET_PROTOCOL };

const uint8_t vendor_descriptor[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xC0};

qx_obj_t vendor_device() {
    auto* d = static_cast<usb_hid_device_obj_t*>(gc_alloc(sizeof(usb_hid_device_obj_t), 0));
    d->base.type = &usb_hid_device_type;
    const uint8_t ids[] = {4, 5, 6}, in[] = {3, 0, 64}, out[] = {2, 255, 0};
    common_hal_usb_hid_device_construct(d, vendor_descriptor, sizeof vendor_descriptor, 0xFF00, 1, 3, ids, in, out);
    return QX_OBJ_FROM_PTR(d);
}

void start_usb() {
    port_heap_init();
    usb_set_defaults();
    qx_obj_t list[] = {QX_OBJ_FROM_PTR(&usb_hid_device_keyboard_obj), QX_OBJ_FROM_PTR(&usb_hid_device_mouse_obj),
                       QX_OBJ_FROM_PTR(&usb_hid_device_consumer_control_obj), vendor_device()};
    common_hal_usb_hid_enable(qx_obj_new_tuple(4, list), 1);
    tn_usb_host::attach();
    usb_init();
    tn_usb_host::enumerate();
    for (int i = 0; i < 2000 && !usb_hid_ready(); i++) {
        k_sleep(K_MSEC(1));
    }
    usb_hid_setup_devices();
}

void read_last(uint8_t id) {
    size_t index = 0;
    usb_hid_device_obj_t* d = usb_hid_get_device_with_report_id(id, &index);
    if (d != nullptr) {
        tn_fuzz_run([&] { common_hal_usb_hid_device_get_last_received_report(d, QX_OBJ_NEW_SMALL_INT(id)); });
    }
}

size_t step(const uint8_t* data, size_t size) {
    if (size < 3) {
        return size;
    }
    uint8_t action = data[0] % 7, id = data[1], len = data[2];
    size_t used = 3;
    switch (action) {
        case SET_OUTPUT:
        case SET_FEATURE: {
            size_t n = std::min<size_t>(len, size - used);
            tn_usb_host::hid_set_report(action == SET_OUTPUT ? 2 : 3, id, bytes(data + used, data + used + n));
            used += n;
            break;
        }
        case GET_REPORT:
            tn_usb_host::hid_get_report(static_cast<uint8_t>(data[0] >> 4), id, static_cast<uint16_t>(len * 3));
            break;
        case PROGRAM_END:
            usb_hid_release_buffers();
            break;
        case PROGRAM_START:
            usb_hid_setup_devices();
            break;
        case READ_LAST:
            read_last(id);
            break;
        default:
            tn_usb_host::hid_set_protocol(id & 1);
            break;
    }
    return used;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tn_fuzz_start();
    start_usb();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (size_t at = 0; at < size;) {
        at += step(data + at, size - at);
    }
    usb_hid_setup_devices();  // the next input starts as a program does
    return 0;
}
