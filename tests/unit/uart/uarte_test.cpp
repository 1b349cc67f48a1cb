// The UARTE driver and model through the UART calls, as the firmware's
// callback drives them: a loop-back over the pads at several framings, the
// interrupt callback in interrupt context, CTS holding the transmitter, and
// the knob making device init answer a chosen code.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "sim/board/chip/uarte.h"
#include "sim/board/pads/pads.h"
#include "sim/board/parts/uart_peer.h"
#include "sim/rtos/sim_uart.h"
#include "zephyr/device.h"
#include "zephyr/drivers/pinctrl.h"
#include "zephyr/kernel.h"

namespace {

// Runs the UART driver against simulated peers wired to its pads. A test hands text to write(),
// which enables the transmit interrupt; the callback then feeds the FIFO and collects incoming
// bytes in the shared serial state, while the test thread polls for the outcome. The fixture
// brings the device up afresh for each test, and a test attaches its peer and sets the framing
// before sending.
constexpr uintptr_t uarte0 = 0x40002000;
constexpr int tx_pad = 25, rx_pad = 24, rts_pad = 26, cts_pad = 27;

// What the firmware's serial callback does, reduced: send what is queued,
// keep what arrives, note the context.
struct serial {
    // Guards out, sent and in, which the test thread and the callback both use. outside_isr is
    // atomic because it is set without the lock.
    std::mutex m;
    std::string out;
    size_t sent = 0;
    std::string in;
    std::atomic<bool> outside_isr{false};
};

void callback(const device* dev, void* user) {
    auto* s = static_cast<serial*>(user);
    if (!k_is_in_isr()) {
        s->outside_isr = true;
    }
    std::lock_guard<std::mutex> g(s->m);
    if (s->sent < s->out.size() && uart_irq_tx_ready(dev) == 1) {
        // The FIFO may take fewer bytes than offered, so sent advances by the returned count and a
        // later call continues from there.
        s->sent += static_cast<size_t>(uart_fifo_fill(dev, reinterpret_cast<const uint8_t*>(s->out.data()) + s->sent,
                                                      static_cast<int>(s->out.size() - s->sent)));
        if (s->sent == s->out.size()) {
            // With nothing left to queue, the transmit interrupt would only keep asking for data;
            // write() enables it again.
            uart_irq_tx_disable(dev);
        }
    }
    uint8_t byte;
    while (uart_fifo_read(dev, &byte, 1) == 1) {
        s->in += static_cast<char>(byte);
    }
}

template <typename F>
bool eventually(F done) {
    // Gives up after 1000 tries 5 ms apart, so at least 5 s; done must bear being called
    // repeatedly.
    for (int i = 0; i < 1000; i++) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class Uarte : public ::testing::Test {
protected:
    void SetUp() override {
        tn_pads_reset();
        const pinctrl_soc_pin_t pins[] = {0x00000000u + tx_pad, 0x01000000u + rx_pad, 0x02000000u + rts_pad,
                                          0x03000000u + cts_pad};
        ASSERT_EQ(pinctrl_configure_pins(pins, 4, uarte0), 0);
        device_deinit(dev);
        ASSERT_EQ(device_init(dev), 0);
        // The callback goes in before reception is enabled, so the first byte already has a
        // handler.
        ASSERT_EQ(uart_irq_callback_user_data_set(dev, callback, &s), 0);
        uart_irq_rx_enable(dev);
    }
    void TearDown() override {
        uart_irq_rx_disable(dev);
        // The driver was given a pointer to s, a fixture member, so the callback is removed before
        // the fixture is destroyed.
        uart_irq_callback_user_data_set(dev, nullptr, nullptr);
        device_deinit(dev);
        tn_uart_peers_clear();
        tn_sim_uart_fail_clear();
    }
    void write(const std::string& text) {
        {
            std::lock_guard<std::mutex> g(s.m);
            s.out = text;
            s.sent = 0;
            s.in.clear();
        }
        // Enabled after the lock is released, because the callback takes the same non-recursive
        // mutex.
        uart_irq_tx_enable(dev);
    }
    std::string received() {
        std::lock_guard<std::mutex> g(s.m);
        return s.in;
    }
    const device* dev = DEVICE_DT_GET(uart0);
    serial s;
};

TEST_F(Uarte, LoopsBackThroughAJumperAtEveryFraming) {
    tn_uart_peers_attach(tn_uart_jumper_new(tx_pad, rx_pad));
    const std::string text = "more than one FIFO of text, at each framing";
    for (uint8_t parity : {UART_CFG_PARITY_NONE, UART_CFG_PARITY_ODD, UART_CFG_PARITY_EVEN}) {
        for (uint8_t stop : {UART_CFG_STOP_BITS_1, UART_CFG_STOP_BITS_2}) {
            uart_config cfg{115200, parity, stop, UART_CFG_DATA_BITS_8, UART_CFG_FLOW_CTRL_NONE};
            ASSERT_EQ(uart_configure(dev, &cfg), 0);
            // write() also clears what was received, so text from the previous framing cannot
            // satisfy this check.
            write(text);
            EXPECT_TRUE(eventually([&] { return received() == text; })) << received();
        }
    }
    EXPECT_FALSE(s.outside_isr);
    EXPECT_EQ(tn_uarte0.counters().framing_errors, 0u);
}

TEST_F(Uarte, RefusesWhatTheInterfaceCannotSay) {
    uart_config mark{9600, UART_CFG_PARITY_MARK, UART_CFG_STOP_BITS_1, UART_CFG_DATA_BITS_8, 0};
    uart_config half{9600, UART_CFG_PARITY_NONE, UART_CFG_STOP_BITS_1_5, UART_CFG_DATA_BITS_8, 0};
    uart_config none{0, UART_CFG_PARITY_NONE, UART_CFG_STOP_BITS_1, UART_CFG_DATA_BITS_8, 0};
    for (const uart_config& cfg : {mark, half, none}) {
        EXPECT_EQ(uart_configure(dev, &cfg), -ZEPHYR_ENOTSUP);
    }
    uart_config back{};
    ASSERT_EQ(uart_config_get(dev, &back), 0);
    // The refused zero baud rate must not have replaced the active configuration.
    EXPECT_NE(back.baudrate, 0u);
}

TEST_F(Uarte, CtsHoldsTheTransmitterAndRtsShowsReception) {
    auto peer = tn_uart_scripted_new(tx_pad, rx_pad, tn_uart_line{9600, 8, tn_uart_parity::none, 1}, {}, cts_pad);
    tn_uart_peer* p = peer.get();
    tn_uart_peers_attach(std::move(peer));
    uart_config cfg{9600, UART_CFG_PARITY_NONE, UART_CFG_STOP_BITS_1, UART_CFG_DATA_BITS_8, UART_CFG_FLOW_CTRL_RTS_CTS};
    ASSERT_EQ(uart_configure(dev, &cfg), 0);
    EXPECT_FALSE(tn_pads_level(rts_pad));  // ready to receive
    // Hold comes before write(), or bytes could leave before CTS stops them.
    ASSERT_TRUE(p->hold(true));
    write("wait");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(p->take(100).empty());
    EXPECT_EQ(uart_irq_tx_complete(dev), 0);
    p->hold(false);
    // Waiting for completion first lets a single take() return all four bytes.
    EXPECT_TRUE(eventually([&] { return uart_irq_tx_complete(dev) == 1; }));
    tn_bytes got = p->take(100);
    EXPECT_EQ(std::string(got.begin(), got.end()), "wait");
    uart_irq_rx_disable(dev);
    EXPECT_TRUE(tn_pads_level(rts_pad));  // reception off: RTS high
}

TEST_F(Uarte, AMismatchedSenderGivesErrors) {
    int id = tn_uart_peers_attach(
        tn_uart_scripted_new(tx_pad, rx_pad, tn_uart_line{9600, 8, tn_uart_parity::even, 1}, {}, -1));
    // Both framings last 11 bits, so three frames still arrive as three bytes. 0x03 has two one
    // bits, making its even parity bit 0, just where this receiver expects its first stop bit to
    // be 1.
    uart_config cfg{9600, UART_CFG_PARITY_NONE, UART_CFG_STOP_BITS_2, UART_CFG_DATA_BITS_8, UART_CFG_FLOW_CTRL_NONE};
    ASSERT_EQ(uart_configure(dev, &cfg), 0);
    // The result is dropped so that an error flagged earlier does not satisfy the final check.
    uart_err_check(dev);
    tn_uart_peers_with(id, [](tn_uart_peer& p) { p.send({0x03, 0x03, 0x03}); });
    EXPECT_TRUE(eventually([&] { return received().size() == 3; }));
    EXPECT_NE(uart_err_check(dev) & UART_ERROR_FRAMING, 0);
}

TEST_F(Uarte, TheKnobFailsDeviceInit) {
    device_deinit(dev);
    tn_sim_uart_fail(dev, "init", -ZEPHYR_EIO);
    EXPECT_EQ(device_init(dev), -ZEPHYR_EIO);
    EXPECT_FALSE(device_is_ready(dev));
    // Code 0 lifts the forced failure, so the same device can then initialise.
    tn_sim_uart_fail(dev, "init", 0);
    device_deinit(dev);
    EXPECT_EQ(device_init(dev), 0);
}

}  // namespace
