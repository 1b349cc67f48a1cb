// The GPIO port model through the driver calls: configuration as pad
// drives, raw and active-low reads and writes, edge interrupts in interrupt
// context, and the error-injection knobs.
#include <gtest/gtest.h>

#include <atomic>

#include "sim/board/chip/gpio_port.h"
#include "sim/board/pads/pads.h"
#include "tests/unit/rtos/test_util.h"
#include "zephyr/kernel.h"
#include "zephyr/rtos_errno.h"

namespace {

// Calls the GPIO driver interface on port 1 and watches the result on the simulated pads, where
// pin n of this port is pad 32 + n. An outside driver plays the other end of the wire for inputs
// and edges. Interrupt callbacks arrive independently of the test thread, which therefore polls
// for them. The last tests arm injected failures and check the timestamps of the pad trace.
const device* const port1 = DEVICE_DT_GET(gpio1);

class Gpio : public ::testing::Test {
protected:
    void SetUp() override {
        tn_pads_reset();
        tn_gpio_reset();
        outside = tn_pads_driver("test");
    }
    int outside = 0;
};

TEST_F(Gpio, ConfigurationDrivesThePad) {
    ASSERT_EQ(gpio_pin_configure(port1, 15, GPIO_OUTPUT_HIGH), 0);
    EXPECT_EQ(tn_pads_chip_drive(47), tn_drive::high);
    ASSERT_EQ(gpio_port_clear_bits_raw(port1, 1u << 15), 0);
    EXPECT_FALSE(tn_pads_level(47));
    ASSERT_EQ(gpio_pin_configure(port1, 15, GPIO_OUTPUT_HIGH | GPIO_OPEN_DRAIN | GPIO_PULL_UP), 0);
    // Push-pull would show high here. In open-drain mode a 1 stops driving, so only the configured
    // pull-up remains on pad 47.
    EXPECT_EQ(tn_pads_chip_drive(47), tn_drive::pull_up) << "an open-drain 1 lets go to its pull";
    ASSERT_EQ(gpio_pin_configure(port1, 15, GPIO_INPUT | GPIO_PULL_DOWN), 0);
    EXPECT_EQ(tn_pads_chip_drive(47), tn_drive::pull_down);
    EXPECT_EQ(gpio_pin_configure(port1, 16, GPIO_INPUT), -ZEPHYR_EINVAL) << "P1 has 16 pins";
    EXPECT_EQ(gpio_pin_configure(port1, 1, GPIO_INPUT | GPIO_PULL_UP | GPIO_PULL_DOWN), -ZEPHYR_EINVAL);
}

TEST_F(Gpio, InputsReadThePadAndActiveLowInverts) {
    ASSERT_EQ(gpio_pin_configure(port1, 2, GPIO_INPUT | GPIO_PULL_UP | GPIO_ACTIVE_LOW), 0);
    EXPECT_EQ(gpio_pin_get_raw(port1, 2), 1);
    EXPECT_EQ(gpio_pin_get(port1, 2), 0);
    // Pad 34 is 32 + 2. The outside low is a strong drive and beats the pin's own pull-up, so the
    // raw value falls to 0 and the inverted one rises to 1.
    tn_pads_set(34, outside, tn_drive::low);
    EXPECT_EQ(gpio_pin_get_raw(port1, 2), 0);
    EXPECT_EQ(gpio_pin_get(port1, 2), 1);
    ASSERT_EQ(gpio_pin_configure(port1, 3, GPIO_OUTPUT_ACTIVE | GPIO_ACTIVE_LOW), 0);
    EXPECT_EQ(tn_pads_chip_drive(35), tn_drive::low) << "a logical 1 of an active-low pin is a low pad";
    EXPECT_EQ(gpio_pin_get_raw(port1, 3), 0) << "an output's input buffer is disconnected";
}

// Atomic because the callback writes them while the test thread is polling.
std::atomic<int> edges{0};
std::atomic<bool> in_isr_seen{false};

void on_edge(const device*, gpio_callback*, gpio_port_pins_t pins) {
    if ((pins & (1u << 4)) != 0) {
        edges++;
        in_isr_seen = k_is_in_isr();
    }
}

TEST_F(Gpio, BothEdgeInterruptsRunCallbacksInInterruptContext) {
    // The counter is global and keeps its value if the test is repeated in one process.
    edges = 0;
    gpio_callback cb;
    gpio_init_callback(&cb, on_edge, 1u << 4);
    ASSERT_EQ(gpio_pin_configure(port1, 4, GPIO_INPUT), 0);
    // The callback is registered before the interrupt is enabled, so the first edge already finds
    // it.
    ASSERT_EQ(gpio_add_callback(port1, &cb), 0);
    ASSERT_EQ(gpio_pin_interrupt_configure(port1, 4, GPIO_INT_EDGE_BOTH), 0);
    tn_pads_set(36, outside, tn_drive::high);
    tn_pads_set(36, outside, tn_drive::low);
    EXPECT_TRUE(eventually([] { return edges == 2; }));
    EXPECT_TRUE(in_isr_seen);
    ASSERT_EQ(gpio_pin_interrupt_configure(port1, 4, GPIO_INT_DISABLE), 0);
    tn_pads_set(36, outside, tn_drive::high);
    // 20000 microseconds give a wrongly delivered interrupt time to show up; checking at once
    // could pass too early.
    k_busy_wait(20000);
    EXPECT_EQ(edges, 2);
    // The port's list refers to cb, a local variable, so it has to be taken out before the
    // function returns.
    EXPECT_EQ(gpio_remove_callback(port1, &cb), 0);
}

TEST_F(Gpio, KnobsMakeTheDriverFail) {
    tn_gpio_fail_next(1, tn_gpio_call::write, -ZEPHYR_EIO);
    EXPECT_EQ(gpio_port_set_bits_raw(port1, 1), -ZEPHYR_EIO);
    EXPECT_EQ(gpio_port_set_bits_raw(port1, 1), 0) << "only the next call fails";
    tn_gpio_refuse_open_drain(1, true);
    // Only the open-drain flag is refused: the same pin configures as a plain output on the next
    // line.
    EXPECT_EQ(gpio_pin_configure(port1, 5, GPIO_OUTPUT_LOW | GPIO_OPEN_DRAIN), -ZEPHYR_ENOTSUP);
    EXPECT_EQ(gpio_pin_configure(port1, 5, GPIO_OUTPUT_LOW), 0);
    tn_gpio_no_callbacks(1, true);
    gpio_callback cb;
    gpio_init_callback(&cb, on_edge, 1);
    // Without callback support both halves are refused, the registration and the interrupt setup.
    EXPECT_EQ(gpio_add_callback(port1, &cb), -ZEPHYR_ENOSYS);
    EXPECT_EQ(gpio_pin_interrupt_configure(port1, 5, GPIO_INT_EDGE_RISING), -ZEPHYR_ENOSYS);
}

TEST_F(Gpio, EachWriteCostsWireTimeSoStampsNeverCollide) {
    ASSERT_EQ(gpio_pin_configure(port1, 6, GPIO_OUTPUT_LOW), 0);
    tn_pads_trace_start({38});
    for (int i = 0; i < 4; i++) {
        // The pin starts low and the loop writes 1, 0, 1, 0, so each write is a real edge and the
        // trace of pad 38 (32 + 6) holds four entries.
        gpio_pin_set_raw(port1, 6, (i & 1) == 0);
    }
    auto t = tn_pads_trace();
    ASSERT_EQ(t.size(), 4u);
    for (size_t i = 1; i < t.size(); i++) {
        // Strictly greater: two edges with the same stamp would lose their order in the trace.
        EXPECT_GT(t[i].ns, t[i - 1].ns);
    }
}

}  // namespace
