/*
 * The CDC ports: line coding and control lines as the host sets them, the
 * console as a channel of the serial fan-out, the data port's stream,
 * receive flow control (no byte lost when the host sends more than the
 * queue holds), output that waits for an open terminal and never blocks
 * without one, and the 1200-baud touch that asks for the bootloader.
 */
#include <gtest/gtest.h>

#include <thread>

#include "sim/board/board.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/usb.h"
#include "tn_hw.h"
#include "zephyr/drivers/uart.h"
#include "usb_fixture.h"

namespace {

using namespace usbtest;
namespace host = tn_usb_host;

std::string pattern(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += static_cast<char>('a' + (i * 7 + i / 26) % 26);
    }
    return s;
}

// Takes everything the device sent until `n` bytes arrived or it stopped sending.
std::string drain(unsigned port, size_t n) {
    std::string got;
    for (int idle = 0; got.size() < n && idle < 200; idle++) {
        bytes b = host::cdc_read(port);
        if (!b.empty()) {
            idle = 0;
        }
        got.append(b.begin(), b.end());
        settle();
    }
    return got;
}

TEST(UsbCdc, LineCodingAndControlLinesReachTheDriver) {
    on_fresh_board([] {
        boot_choices b;
        b.data = true;
        start_board(b);
        plug_in();
        for (unsigned port : {0u, 1u}) {
            host::line_coding coding{9600 + port, 2, 1, 7};
            ASSERT_TRUE(host::set_line_coding(port, coding));
            auto back = host::get_line_coding(port);
            ASSERT_TRUE(back.has_value());
            EXPECT_EQ(back->baud, coding.baud);
            EXPECT_EQ(back->stop_bits, 2);
            EXPECT_EQ(back->parity, 1);
            EXPECT_EQ(back->data_bits, 7);
            const device* dev = device_get_binding(port == 0 ? "cdc_acm_uart0" : "cdc_acm_uart1");
            uint32_t baud = 0, dtr = 1;
            EXPECT_TRUE(host::set_control_lines(port, false, true));
            ASSERT_EQ(uart_line_ctrl_get(dev, UART_LINE_CTRL_BAUD_RATE, &baud), 0);
            ASSERT_EQ(uart_line_ctrl_get(dev, UART_LINE_CTRL_DTR, &dtr), 0);
            EXPECT_EQ(baud, coding.baud);
            EXPECT_EQ(dtr, 0u);
        }
        settle();
        // No touch was among them.
        EXPECT_EQ(tn_board_reset_count(), 0u);
    });
}

TEST(UsbCdc, TheConsoleIsAChannelOfTheFanOut) {
    on_fresh_board([] {
        start_board();
        plug_in();
        EXPECT_TRUE(serial_connected());
        host::set_control_lines(0, true, true);
        settle();
        serial_write("hello\r\n");
        EXPECT_EQ(drain(0, 7), "hello\r\n");
        ASSERT_TRUE(host::cdc_write(0, std::string("ok\r")));
        for (int i = 0; i < 200 && serial_bytes_available() < 3; i++) {
            settle();
        }
        ASSERT_EQ(serial_bytes_available(), 3u);
        EXPECT_EQ(serial_read(), 'o');
        EXPECT_EQ(serial_read(), 'k');
        EXPECT_EQ(serial_read(), '\r');
        EXPECT_EQ(serial_read(), static_cast<char>(0xFF));
    });
}

TEST(UsbCdc, WithoutTheConsoleTheFanOutHasNoUsbChannel) {
    on_fresh_board([] {
        boot_choices b;
        b.console = false;
        b.data = true;
        start_board(b);
        plug_in();
        EXPECT_FALSE(serial_connected());
        serial_write("nobody\r\n");
        settle();
        // The data port is not a console.
        EXPECT_TRUE(host::cdc_read(1).empty());
    });
}

TEST(UsbCdc, TheDataPortLosesNothingWhenTheHostSendsMoreThanTheQueueHolds) {
    on_fresh_board([] {
        boot_choices b;
        b.data = true;
        start_board(b);
        plug_in();
        // 3000 bytes, including the interrupt character, which the data port queues.
        std::string sent = pattern(3000);
        sent[100] = 3;
        ASSERT_TRUE(host::cdc_write(1, sent));
        settle();
        usb_cdc_serial_obj_t* port = usb_cdc_serial_get_data();
        ASSERT_NE(port, nullptr);
        common_hal_usb_cdc_serial_set_timeout(port, 0.5f);
        std::string got(sent.size(), 0);
        int err = 0;
        size_t n = common_hal_usb_cdc_serial_read(port, reinterpret_cast<uint8_t*>(got.data()), got.size(), &err);
        EXPECT_EQ(n, sent.size());
        EXPECT_TRUE(got == sent);
    });
}

TEST(UsbCdc, ConsoleOutputWaitsForAnOpenTerminalAndNeverBlocksWithoutOne) {
    on_fresh_board([] {
        start_board();
        plug_in();
        std::string text = pattern(5000);
        // No terminal (DTR low): the write returns, and what did not fit is gone.
        serial_write_substring(text.data(), static_cast<uint32_t>(text.size()));
        std::string dropped = drain(0, text.size());
        EXPECT_LT(dropped.size(), text.size());
        EXPECT_EQ(text.compare(0, dropped.size(), dropped), 0);
        // A terminal holds DTR: every byte arrives, in order.
        host::set_control_lines(0, true, true);
        settle();
        std::thread writer([&] { serial_write_substring(text.data(), static_cast<uint32_t>(text.size())); });
        std::string got = drain(0, text.size());
        writer.join();
        EXPECT_TRUE(got == text) << got.size();
    });
}

struct touch_case {
    const char* name;
    bool console, data;
    unsigned port;
    uint32_t baud;
    bool dtr_after;
    bool reboots;
};

class Touch : public ::testing::TestWithParam<touch_case> {};

TEST_P(Touch, OpeningAt1200BaudAndDroppingDtrAsksForTheBootloader) {
    const touch_case& c = GetParam();
    on_fresh_board([&] {
        boot_choices b;
        b.console = c.console;
        b.data = c.data;
        start_board(b);
        plug_in();
        tn_hw_gpregret_set(0);
        ASSERT_TRUE(host::set_control_lines(c.port, true, true));
        ASSERT_TRUE(host::set_line_coding(c.port, {c.baud, 0, 0, 8}));
        ASSERT_TRUE(host::set_control_lines(c.port, c.dtr_after, false));
        // A reset parks the work queue that ran it, so settling ends there.
        EXPECT_EQ(settle(), !c.reboots);
        EXPECT_EQ(tn_board_reset_count(), c.reboots ? 1u : 0u);
        EXPECT_EQ(tn_hw_gpregret_get(), c.reboots ? 0x57 : 0);
    });
}

INSTANTIATE_TEST_SUITE_P(Usb, Touch,
                         ::testing::Values(touch_case{"Console", true, false, 0, 1200, false, true},
                                           touch_case{"DataWhenAlone", false, true, 1, 1200, false, true},
                                           touch_case{"NotTheDataBesideTheConsole", true, true, 1, 1200, false, false},
                                           touch_case{"DtrStillHigh", true, false, 0, 1200, true, false},
                                           touch_case{"OtherBaud", true, false, 0, 115200, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
