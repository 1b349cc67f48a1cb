/*
 * The composite device as a host enumerates it, for the function sets boot.py
 * can choose: the device and configuration descriptors parsed field by field,
 * the functions present in their order with their interface classes, the
 * strings, and which usb_cdc ports exist. Also the VBUS and suspend states
 * behind usb_connected, requests while another user enumerates, and the HID
 * function's report descriptor.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "board/build_settings.h"
#include "ports/zephyr-tn/common-hal/usb_hid/usb_hid.h"
#include "shared-bindings/usb_hid/__init__.h"
#include "supervisor/shared/usb.h"
#include "usb_fixture.h"
#include "zephyr/drivers/hwinfo.h"

namespace {

using namespace usbtest;
using tn_usb_host::device_info;

enum class fn { cdc, msc, hid };

struct layout_case {
    const char* name;
    boot_choices boot;
    std::vector<fn> functions;
};

// The interfaces one function takes, as a host groups them.
size_t check_function(const device_info& d, size_t at, fn f) {
    const auto& ifs = d.interfaces;
    switch (f) {
        case fn::cdc: {
            EXPECT_LT(at + 1, ifs.size());
            const auto& comm = ifs[at];
            const auto& data = ifs[at + 1];
            EXPECT_EQ(comm.cls, 0x02);
            EXPECT_EQ(comm.subclass, 0x02);
            EXPECT_EQ(data.cls, 0x0A);
            EXPECT_EQ(comm.endpoints.size(), 1u);
            EXPECT_EQ(comm.endpoints[0].attributes, 0x03);  // interrupt notification
            EXPECT_EQ(data.endpoints.size(), 2u);
            // The union names this function's own two interfaces.
            bool union_ok = false;
            for (const auto& cd : comm.class_descriptors) {
                if (cd.size() >= 5 && cd[1] == 0x24 && cd[2] == 0x06) {
                    union_ok = cd[3] == comm.number && cd[4] == data.number;
                }
            }
            EXPECT_TRUE(union_ok);
            // An association groups them for the host's CDC driver.
            bool grouped = false;
            for (const auto& a : d.associations) {
                grouped |= a.first_interface == comm.number && a.count == 2 && a.cls == 0x02;
            }
            EXPECT_TRUE(grouped);
            return 2;
        }
        case fn::msc:
            EXPECT_EQ(ifs[at].cls, 0x08);
            EXPECT_EQ(ifs[at].subclass, 0x06);  // SCSI transparent
            EXPECT_EQ(ifs[at].protocol, 0x50);  // bulk only
            return 1;
        case fn::hid:
            EXPECT_EQ(ifs[at].cls, 0x03);
            return 1;
    }
    return 1;
}

std::string hex_id() {
    uint8_t id[8];
    ssize_t n = hwinfo_get_device_id(id, sizeof id);
    std::string s;
    char two[3];
    for (ssize_t i = 0; i < n; i++) {
        snprintf(two, sizeof two, "%02X", id[i]);
        s += two;
    }
    return s;
}

class Layout : public ::testing::TestWithParam<layout_case> {};

TEST_P(Layout, EnumeratesAsTheChosenComposite) {
    const layout_case& c = GetParam();
    on_fresh_board([&] {
        start_board(c.boot);
        device_info d = plug_in();
        // Device descriptor.
        EXPECT_EQ(d.bcd_usb, 0x0200);
        EXPECT_EQ(d.cls, 0xEF);
        EXPECT_EQ(d.subclass, 0x02);
        EXPECT_EQ(d.protocol, 0x01);
        EXPECT_EQ(d.vid, tn_board_usb_vid);
        EXPECT_EQ(d.pid, tn_board_usb_pid);
        EXPECT_EQ(d.configurations, 1);
        EXPECT_EQ(d.language, 0x0409);
        EXPECT_EQ(d.manufacturer, tn_board_usb_manufacturer);
        EXPECT_EQ(d.product, tn_board_usb_product);
        EXPECT_EQ(d.serial, hex_id());
        EXPECT_EQ(d.serial.size(), 16u);
        // Configuration: bus powered, 200 mA.
        EXPECT_EQ(d.configuration_value, 1);
        EXPECT_EQ(d.attributes, 0x80);
        EXPECT_EQ(d.max_power, 100);
        // Interfaces numbered from 0 without gaps, functions in order.
        for (size_t i = 0; i < d.interfaces.size(); i++) {
            EXPECT_EQ(d.interfaces[i].number, i);
        }
        size_t at = 0;
        for (fn f : c.functions) {
            ASSERT_LT(at, d.interfaces.size());
            at += check_function(d, at, f);
        }
        EXPECT_EQ(at, d.interfaces.size());
        // Endpoint addresses are unique; bulk endpoints carry 64-byte packets.
        std::set<uint8_t> seen;
        for (const auto& i : d.interfaces) {
            for (const auto& e : i.endpoints) {
                EXPECT_TRUE(seen.insert(e.address).second) << int(e.address);
                if (e.attributes == 0x02) {
                    EXPECT_EQ(e.max_packet, 64);
                }
            }
        }
        // The ports usb_cdc publishes.
        EXPECT_EQ(usb_cdc_serial_get_console() != nullptr, c.boot.console);
        EXPECT_EQ(tn_usb_host::cdc_present(0), c.boot.console);
        EXPECT_EQ(tn_usb_host::cdc_present(1), c.boot.data);
        EXPECT_TRUE(usb_connected());
    });
}

boot_choices choose(bool console, bool data, bool drive, bool hid) {
    boot_choices b;
    b.console = console;
    b.data = data;
    b.drive = drive;
    b.hid = hid;
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Usb, Layout,
    ::testing::Values(layout_case{"Defaults", choose(true, false, true, true), {fn::cdc, fn::msc, fn::hid}},
                      layout_case{"BothPorts", choose(true, true, true, true), {fn::cdc, fn::cdc, fn::msc, fn::hid}},
                      layout_case{"DataOnly", choose(false, true, true, true), {fn::cdc, fn::msc, fn::hid}},
                      layout_case{"NoDrive", choose(true, false, false, true), {fn::cdc, fn::hid}},
                      layout_case{"NoHid", choose(true, false, true, false), {fn::cdc, fn::msc}},
                      layout_case{"DriveOnly", choose(false, false, true, false), {fn::msc}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UsbBus, ConnectedFollowsVbusConfigurationAndSuspend) {
    on_fresh_board([] {
        boot_choices unplugged;
        unplugged.vbus = false;
        start_board(unplugged);
        // Without VBUS the device waits for the VBUS message before it shows.
        EXPECT_FALSE(tn_sim_usb::device_visible());
        EXPECT_FALSE(usb_connected());
        plug_in();
        EXPECT_TRUE(usb_connected());
        tn_usb_host::suspend();
        settle();
        EXPECT_FALSE(usb_connected());
        tn_usb_host::resume();
        settle();
        EXPECT_TRUE(usb_connected());
        tn_usb_host::detach();
        settle();
        EXPECT_FALSE(usb_connected());
        EXPECT_FALSE(tn_sim_usb::device_visible());
        // Plugged in again, it enumerates again.
        plug_in();
        EXPECT_TRUE(usb_connected());
    });
}

// The host's users share its stack: the console's terminal enumerates the
// board while a tool already talks to it. Each of the tool's requests finds
// the device configured, before the other enumeration or after it.
TEST(UsbBus, RequestsDuringAnotherUsersEnumerationWaitForIt) {
    on_fresh_board([] {
        start_board();
        plug_in();
        std::atomic<bool> done{false};
        std::thread terminal([&] {
            for (int i = 0; i < 200; i++) {
                EXPECT_TRUE(tn_usb_host::open_port(0, 1000));
            }
            done = true;
        });
        int unanswered = 0;
        while (!done) {
            unanswered += tn_usb_host::read_capacity().has_value() ? 0 : 1;
            unanswered += tn_usb_host::get_line_coding(0).has_value() ? 0 : 1;
        }
        terminal.join();
        EXPECT_EQ(unanswered, 0);
    });
}

// Walks the report descriptor's short items: the report ids in order, each
// with the usage page in force where it appears.
std::vector<std::pair<int, int>> report_ids(const bytes& d) {
    std::vector<std::pair<int, int>> ids;
    int page = -1;
    for (size_t at = 0; at < d.size();) {
        uint8_t prefix = d[at];
        size_t size = prefix & 3;
        size = size == 3 ? 4 : size;
        EXPECT_LE(at + 1 + size, d.size());
        int value = 0;
        for (size_t i = 0; i < size; i++) {
            value |= d[at + 1 + i] << (8 * i);
        }
        if ((prefix & 0xFC) == 0x04) {
            page = value;
        } else if ((prefix & 0xFC) == 0x84) {
            ids.emplace_back(value, page);
        }
        at += 1 + size;
    }
    return ids;
}

TEST(UsbHid, TheFunctionCarriesTheBuiltInDevicesAndSendsReports) {
    on_fresh_board([] {
        start_board();
        device_info d = plug_in();
        auto rdesc = tn_usb_host::hid_report_descriptor();
        ASSERT_TRUE(rdesc.has_value());
        EXPECT_EQ(rdesc->size(), 156u);
        // Keyboard (1) and mouse (2) on the generic desktop page, consumer control (3) on its own.
        std::vector<std::pair<int, int>> want{{1, 0x01}, {2, 0x01}, {3, 0x0C}};
        EXPECT_EQ(report_ids(*rdesc), want);
        // The HID descriptor announces that length.
        const auto& hid = d.interfaces.back();
        ASSERT_FALSE(hid.class_descriptors.empty());
        const bytes& hd = hid.class_descriptors[0];
        ASSERT_EQ(hd.size(), 9u);
        EXPECT_EQ(hd[6], 0x22);
        EXPECT_EQ(hd[7] | hd[8] << 8, 156);
        for (int i = 0; i < 200 && !usb_hid_ready(); i++) {
            settle();
        }
        ASSERT_TRUE(usb_hid_ready());
        bytes key{0, 0, 4, 0, 0, 0, 0, 0};
        EXPECT_TRUE(usb_hid_submit_report(1, key.data(), key.size()));
        bytes sent{1, 0, 0, 4, 0, 0, 0, 0, 0};
        auto reports = tn_usb_host::hid_input_reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].data, sent);
        EXPECT_TRUE(tn_usb_host::hid_set_protocol(0));
    });
}

}  // namespace
