/*
 * The USB host's control-socket commands: JSON in, JSON out, block data in
 * base64 checked against coreutils' base64, and refusals for bad input and
 * for a device that cannot answer.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "sim/host/control.h"
#include "supervisor/shared/serial.h"
#include "usb_fixture.h"

namespace {

using namespace usbtest;

control_json call(const control_json& req) {
    return control_json::parse(control_dispatch(req.dump()));
}

std::string base64_of_file(const std::string& path) {
    std::string out = run("base64 -w0 " + path);
    return out;
}

TEST(UsbControl, CommandsDriveTheHost) {
    on_fresh_board([] {
        boot_choices unplugged;
        unplugged.vbus = false;
        start_board(unplugged);
        // Nothing answers before the cable is in.
        EXPECT_EQ(call({{"cmd", "msc_capacity"}})["ok"], false);
        EXPECT_EQ(call({{"cmd", "usb_attach"}})["ok"], true);
        control_json dev = call({{"cmd", "usb_enumerate"}});
        ASSERT_EQ(dev["ok"], true) << dev.dump();
        EXPECT_EQ(dev["class"], control_json({0xEF, 2, 1}));
        EXPECT_EQ(dev["interfaces"].size(), 4u);
        settle();
        control_json cap = call({{"cmd", "msc_capacity"}});
        EXPECT_EQ(cap["blocks"], 4089);
        EXPECT_EQ(cap["block_size"], 512);
        // Block data round-trips and matches an outside base64 encoder.
        std::string dir = temp_dir();
        std::string block;
        for (int i = 0; i < 512; i++) {
            block += static_cast<char>(i * 31 + 7);
        }
        std::ofstream(dir + "/block.bin", std::ios::binary) << block;
        std::string b64 = base64_of_file(dir + "/block.bin");
        control_json w = call({{"cmd", "msc_write"}, {"lba", 3000}, {"data", b64}});
        EXPECT_EQ(w["status"], 0) << w.dump();
        control_json r = call({{"cmd", "msc_read"}, {"lba", 3000}, {"count", 1}});
        EXPECT_EQ(r["data"], b64);
        run("rm -rf " + dir);
        // Console bytes both ways.
        EXPECT_EQ(call({{"cmd", "cdc_control_lines"}, {"port", 0}, {"dtr", true}, {"rts", true}})["ok"], true);
        settle();
        EXPECT_EQ(call({{"cmd", "cdc_write"}, {"port", 0}, {"text", "hi"}})["ok"], true);
        for (int i = 0; i < 100 && serial_bytes_available() < 2; i++) {
            settle();
        }
        EXPECT_EQ(serial_read(), 'h');
        serial_write("yo");
        EXPECT_EQ(call({{"cmd", "cdc_read"}, {"port", 0}})["text"], "yo");
        control_json coding = call({{"cmd", "cdc_line_coding"}, {"port", 0}, {"baud", 57600}});
        EXPECT_EQ(coding["baud"], 57600);
    });
}

TEST(UsbControl, BadRequestsAreRefusedWithAReason) {
    on_fresh_board([] {
        start_board();
        plug_in();
        const control_json bad[] = {
            {{"cmd", "msc_write"}, {"lba", 5}, {"data", "not base64!"}},
            {{"cmd", "msc_write"}, {"lba", 5}, {"data", "AAAA"}},  // not a whole block
            {{"cmd", "msc_read"}, {"lba", 0}},                      // count missing
            {{"cmd", "msc_read"}, {"lba", "zero"}, {"count", 1}},
            {{"cmd", "msc_scsi"}, {"cdb", "zz"}},
            {{"cmd", "cdc_write"}, {"port", 7}, {"text", "x"}},
            {{"cmd", "cdc_write"}, {"port", 1}, {"text", "x"}},     // no data port in this build of the device
            {{"cmd", "no_such_command"}},
        };
        for (const control_json& req : bad) {
            control_json reply = call(req);
            EXPECT_EQ(reply["ok"], false) << req.dump();
            EXPECT_TRUE(reply["error"].is_string()) << req.dump();
        }
        // A SCSI failure is an answer, not a refusal.
        control_json past = call({{"cmd", "msc_scsi"}, {"cdb", "28000000fff900000100"}});
        EXPECT_EQ(past["ok"], true);
        EXPECT_EQ(past["status"], 2);
        EXPECT_EQ(past["sense_key"], 5);
    });
}

}  // namespace
