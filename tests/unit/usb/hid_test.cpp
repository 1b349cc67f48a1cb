// The HID function's memory across programs: a device made in boot.py
// reaches the host after boot.py's heap is gone, host reports that come
// when no program has buffers are dropped instead of written into a dead
// heap, and empty set-reports are ignored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ports/zephyr-tn/common-hal/usb_hid/usb_hid.h"
#include "py/gc.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "shared-bindings/usb_hid/Device.h"
#include "shared-bindings/usb_hid/__init__.h"
#include "supervisor/port.h"
#include "supervisor/shared/usb.h"
#include "tests/unit/support/test_state.h"
#include "usb_fixture.h"

namespace {

using namespace usbtest;

// Follows the HID function across the start and end of a program, with each test body in its own
// forked board. A program here is a static buffer handed to the interpreter as its heap and later
// filled with 0xEE, so a pointer kept past the program's end reads 0xEE and a late write leaves a
// mark. Host requests made around that lifetime show when reports are accepted.
constexpr uint8_t poison = 0xEE;
constexpr size_t heap_size = 16 * 1024;
alignas(16) uint8_t heap[heap_size];
alignas(16) uint8_t pystack[1024];

// A vendor device: report 4 with 2 bytes each way.
const bytes gadget_descriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x04, 0x75, 0x08, 0x95,
                                 0x02, 0x09, 0x02, 0x81, 0x02, 0x09, 0x03, 0x91, 0x02, 0xC0};

// A program's life: its heap, then the heap dead and overwritten.
void program_start() {
    test_interp_start(heap, sizeof heap, pystack, sizeof pystack);
}

void program_end() {
    // The interpreter stops while its heap is still intact; only then are the bytes overwritten.
    test_state_stop();
    memset(heap, poison, sizeof heap);
}

bool heap_untouched() {
    return std::all_of(heap, heap + sizeof heap, [](uint8_t b) { return b == poison; });
}

void enable_keyboard_and_gadget() {
    program_start();
    // The gadget and the tuple below live on this program's heap, so program_end overwrites both;
    // what the host reads later must be held elsewhere by then.
    auto* gadget = static_cast<usb_hid_device_obj_t*>(gc_alloc(sizeof(usb_hid_device_obj_t), 0));
    gadget->base.type = &usb_hid_device_type;
    const uint8_t id = 4, in = 2, out = 2;
    common_hal_usb_hid_device_construct(gadget, gadget_descriptor.data(), gadget_descriptor.size(), 0xFF00, 1, 1,
                                        &id, &in, &out);
    qx_obj_t list[] = {QX_OBJ_FROM_PTR(&usb_hid_device_keyboard_obj), QX_OBJ_FROM_PTR(gadget)};
    ASSERT_TRUE(common_hal_usb_hid_enable(qx_obj_new_tuple(2, list), 0));
    program_end();
}

void wait_ready() {
    for (int i = 0; i < 200 && !usb_hid_ready(); i++) {
        settle();
    }
    ASSERT_TRUE(usb_hid_ready());
}

int set_report(uint8_t id, const bytes& data) {
    // No answer at all becomes 1, which matches neither the 0 nor the -22 the tests expect.
    return tn_usb_host::hid_set_report(2, id, data).value_or(1);
}

TEST(UsbHidMemory, ADeviceMadeInBootPyKeepsItsDescriptorForTheHost) {
    on_fresh_board([] {
        boot_choices c;
        c.boot_py = enable_keyboard_and_gadget;
        start_board(c);
        plug_in();
        auto rdesc = tn_usb_host::hid_report_descriptor();
        ASSERT_TRUE(rdesc.has_value());
        // The keyboard comes first in the enabled list, so the gadget's 22 bytes start at offset
        // 67 and the total is 89.
        ASSERT_EQ(rdesc->size(), 67 + gadget_descriptor.size());
        EXPECT_EQ(bytes(rdesc->begin() + 67, rdesc->end()), gadget_descriptor);
    });
}

TEST(UsbHidMemory, HostReportsWithoutAProgramAreDropped) {
    on_fresh_board([] {
        start_board();
        plug_in();
        wait_ready();
        memset(heap, poison, sizeof heap);
        EXPECT_EQ(set_report(1, {1, 2}), -22);  // before any program
        program_start();
        // The same report that just got -22 is expected to return 0 after this call.
        usb_setup_with_vm();
        EXPECT_EQ(set_report(1, {1, 2}), 0);
        // The port is reset while the heap is still alive, before program_end poisons it.
        reset_port();
        program_end();
        for (int round = 0; round < 2; round++) {  // between programs, whatever the report
            EXPECT_EQ(set_report(1, {1, 2}), -22);
            EXPECT_EQ(set_report(0, {1, 3}), -22);
            // The fallback {9} keeps a failed request from passing as the expected empty answer.
            EXPECT_EQ(tn_usb_host::hid_get_report(1, 1, 9).value_or(bytes{9}), bytes{});
        }
        EXPECT_TRUE(heap_untouched());
    });
}

TEST(UsbHidMemory, AnEmptySetReportIsIgnored) {
    on_fresh_board([] {
        start_board();
        plug_in();
        wait_ready();
        program_start();
        usb_setup_with_vm();
        size_t index = 0;
        usb_hid_device_obj_t* keyboard = usb_hid_get_device_with_report_id(1, &index);
        ASSERT_NE(keyboard, nullptr);
        for (uint8_t id : {0, 1, 2, 9}) {
            EXPECT_EQ(set_report(id, {}), 0) << "id " << int(id);
        }
        // Had an empty report been stored, this would return something other than None.
        EXPECT_EQ(common_hal_usb_hid_device_get_last_received_report(keyboard, qx_const_none), qx_const_none);
        reset_port();
        program_end();
    });
}

}  // namespace
