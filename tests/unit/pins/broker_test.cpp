// The broker over the GPIO and pin-control stand-ins: claims, the words each
// instance is routed with (as pin control recorded them), instance order and
// exhaustion, PWM sharing, and release.
#include <gtest/gtest.h>

#include <vector>

#include "ports/zephyr-tn/internal-modules/iobroker.h"
#include "sim/board/chip/gpio_port.h"
#include "sim/board/chip/pin_routes.h"
#include "zephyr/rtos_errno.h"

namespace {

// Package pins of some GPIO lines (the module's pad numbers).
constexpr uint16_t P0_02 = 11, P0_03 = 9, P0_11 = 27, P0_12 = 29, P0_13 = 37, P0_14 = 36, P0_15 = 39, P0_24 = 48,
                   P0_25 = 49, P1_15 = 8, P1_02 = 50, P0_26 = 19, P0_27 = 16, P0_28 = 13;
// Marks a line a bus does without. The package-pin lookup passes it through with result 0, while a
// GPIO claim of it fails with EINVAL.
constexpr uint16_t NONE = IOBROKER_NO_PIN;

// Register addresses select the instance in the pin-control model: its logs, its routes and its
// injected failures are all looked up by them.
constexpr uint32_t TWIM1 = 0x40004000, TWIM0 = 0x40003000, SPIM3 = 0x4002F000, UARTE1 = 0x40028000;
constexpr uint32_t PWM3 = 0x4002D000, PWM2 = 0x40022000;

class Broker : public ::testing::Test {
protected:
    // The broker's claims are global and outlive a test, so every bus, PWM instance and GPIO line
    // is given back here, even when an ASSERT ended the test early.
    void TearDown() override {
        for (size_t i = 0; i < iobroker_i2c_bus_count; i++) {
            iobroker_release(iobroker_i2c_buses[i].dev);
        }
        for (size_t i = 0; i < iobroker_spi_bus_count; i++) {
            iobroker_release(iobroker_spi_buses[i].dev);
        }
        for (size_t i = 0; i < iobroker_uart_bus_count; i++) {
            iobroker_release(iobroker_uart_buses[i].dev);
        }
        for (size_t i = 0; i < iobroker_pwm_instance_count; i++) {
            // Several tests end with channels still taken, so the channel mask and the exclusive
            // flag are reset by hand; the next test then starts with no channel counted as used.
            iobroker_pwm_instance_states[i].channels_used = 0;
            iobroker_pwm_instance_states[i].exclusive = false;
            iobroker_release(iobroker_pwm_instances[i].dev);
        }
        for (const device* port : {DEVICE_DT_GET(gpio0), DEVICE_DT_GET(gpio1)}) {
            // All 32 positions of both ports are tried without knowing which are claimed.
            // Releasing an unclaimed line just returns false, which is ignored here.
            for (uint8_t pin = 0; pin < 32; pin++) {
                iobroker_gpio_release(port, pin);
            }
        }
        // Cleared last, so that anything the releases above record is dropped as well.
        tn_pinctrl_log_clear();
    }
};

TEST_F(Broker, LooksUpPadsOfPackagePins) {
    uint16_t soc = 0, gpio = 0;
    ASSERT_EQ(iobroker_package_pin_soc_pad(P1_15, &soc), 0);
    ASSERT_EQ(iobroker_pad_gpio(soc, &gpio), 0);
    // Port 1 starts at number 32, so P1_15 is 32 + 15 = 47. The split further down undoes this: 47
    // - 32 = 15 on gpio1.
    EXPECT_EQ(gpio, 47);
    EXPECT_EQ(iobroker_package_pin_soc_pad(NONE, &soc), 0);
    EXPECT_EQ(soc, NONE);
    EXPECT_EQ(iobroker_package_pin_soc_pad(1, &soc), -ZEPHYR_EINVAL) << "package pin 1 is no pad";
    EXPECT_EQ(iobroker_pad_gpio(999, &gpio), -ZEPHYR_EINVAL);
    const device* port = nullptr;
    uint8_t pin = 0;
    ASSERT_EQ(iobroker_gpio_split(47, &port, &pin), 0);
    EXPECT_EQ(port, DEVICE_DT_GET(gpio1));
    EXPECT_EQ(pin, 15);
    // Two ports of 32 numbers cover 0 to 63, so 64 would fall on a third port.
    EXPECT_EQ(iobroker_gpio_split(64, &port, &pin), -ZEPHYR_EINVAL);
}

TEST_F(Broker, EveryPackagePinMapsToItsOwnGpioLine) {
    // 48 lines are 32 on port 0 plus 16 on port 1. With no number seen twice, none above 47 and
    // exactly 48 table entries, each line must belong to exactly one package pin.
    std::vector<bool> seen(48);
    for (size_t i = 0; i < iobroker_package_pin_count; i++) {
        uint16_t soc, gpio;
        ASSERT_EQ(iobroker_package_pin_soc_pad(iobroker_package_pins[i].package_pin, &soc), 0);
        ASSERT_EQ(iobroker_pad_gpio(soc, &gpio), 0);
        ASSERT_LT(gpio, 48);
        EXPECT_FALSE(seen[gpio]) << "GPIO pad " << gpio << " twice";
        seen[gpio] = true;
    }
    EXPECT_EQ(iobroker_package_pin_count, 48u);
}

TEST_F(Broker, GpioClaimsAreExclusiveAndGivenBack) {
    const device* port;
    uint8_t pin;
    ASSERT_EQ(iobroker_gpio_allocate(P1_15, &port, &pin), 0);
    EXPECT_TRUE(iobroker_pin_in_use(P1_15));
    EXPECT_EQ(iobroker_gpio_allocate(P1_15, &port, &pin), -ZEPHYR_EBUSY);
    // This finds the claim only if the refused call above left port and pin naming the same line.
    EXPECT_TRUE(iobroker_gpio_release(port, pin));
    EXPECT_FALSE(iobroker_gpio_release(port, pin));
    EXPECT_FALSE(iobroker_pin_in_use(P1_15));
    EXPECT_EQ(iobroker_gpio_allocate(P1_15, &port, &pin), 0);
    EXPECT_EQ(iobroker_gpio_allocate(NONE, &port, &pin), -ZEPHYR_EINVAL);
    EXPECT_FALSE(iobroker_pin_in_use(NONE));
}

TEST_F(Broker, TheThirtyThirdClaimFindsNoSlot) {
    const device* port;
    uint8_t pin;
    size_t claimed = 0;
    // After the loop, claimed is both the number of slots filled and the index of the first pin
    // not yet claimed. The next request therefore fails for want of a slot (ENOMEM) and not
    // because its pin is busy (EBUSY). The table has to hold more pins than there are slots.
    for (size_t i = 0; i < iobroker_package_pin_count && claimed < IOBROKER_GPIO_CLAIMS; i++, claimed++) {
        ASSERT_EQ(iobroker_gpio_allocate(iobroker_package_pins[i].package_pin, &port, &pin), 0);
    }
    EXPECT_EQ(iobroker_gpio_allocate(iobroker_package_pins[claimed].package_pin, &port, &pin), -ZEPHYR_ENOMEM);
}

TEST_F(Broker, ReleasingDisconnectsTheLineAndClearsItsActiveLow) {
    const device* port;
    uint8_t pin;
    ASSERT_EQ(iobroker_gpio_allocate(P1_15, &port, &pin), 0);
    // The active-low flag sets bit 15 in the port's invert mask. If the release left it set, the
    // next owner of the line would see its logical values inverted.
    ASSERT_EQ(gpio_pin_configure(port, pin, GPIO_OUTPUT_HIGH | GPIO_ACTIVE_LOW), 0);
    ASSERT_TRUE(iobroker_gpio_release(port, pin));
    EXPECT_EQ(tn_gpio_flags(1, 15), GPIO_DISCONNECTED);
    EXPECT_EQ(static_cast<gpio_driver_data*>(port->data)->invert & (1u << 15), 0u);
}

TEST_F(Broker, ADriverWithoutDisconnectLeavesAPlainInput) {
    const device* port;
    uint8_t pin;
    ASSERT_EQ(iobroker_gpio_allocate(P1_15, &port, &pin), 0);
    // The injected error hits the first configure call within the release, the disconnect. The
    // release then has to configure the line a second time, as an input, and still report success.
    tn_gpio_fail_next(1, tn_gpio_call::configure, -ZEPHYR_ENOTSUP);
    ASSERT_TRUE(iobroker_gpio_release(port, pin));
    EXPECT_EQ(tn_gpio_flags(1, 15), GPIO_INPUT);
}

struct routing_case {
    const char* what;
    // Lambdas without captures convert to this plain pointer, so each row can fix its own pins and
    // the test body stays the same for every bus type.
    int (*allocate)(const device** dev);
    uint32_t reg;
    std::vector<uint32_t> words;
};

// A word is a signal's base value plus the line number: SDA on P0_12 is 0x0C020600 + 12 =
// 0x0C02060C. An absent line has 0x1FF in the low bits, as in 0x060001FF for a missing MISO. An
// absent RX keeps its pull-up bits too: 0x600 | 0x1FF = 0x7FF, giving 0x010007FF.
const routing_case routing_cases[] = {
    {"I2C: SDA then SCL, both pulled up",
     [](const device** d) { return iobroker_i2c_allocate(P0_12, P0_11, d); }, TWIM1,
     {0x0C020600 + 12, 0x0B020600 + 11}},
    {"SPI: SCK, MOSI, MISO", [](const device** d) { return iobroker_spi_allocate(P0_14, P0_13, P0_15, d); }, SPIM3,
     {0x04020000 + 14, 0x05020000 + 13, 0x06000000 + 15}},
    {"SPI without MISO", [](const device** d) { return iobroker_spi_allocate(P0_14, P0_13, NONE, d); }, SPIM3,
     {0x04020000 + 14, 0x05020000 + 13, 0x060001FF}},
    {"UART with only TX: four lines, RX pulled up even when absent",
     [](const device** d) { return iobroker_uart_allocate(P0_25, NONE, NONE, NONE, d); }, UARTE1,
     {0x00020000 + 25, 0x010007FF, 0x020001FF, 0x030001FF}},
    {"UART with all four lines",
     [](const device** d) { return iobroker_uart_allocate(P0_25, P0_24, P0_26, P0_27, d); }, UARTE1,
     {0x00020000 + 25, 0x01000600 + 24, 0x02000000 + 26, 0x03000000 + 27}},
};

// Deriving from Broker brings its TearDown along, so the instance a row takes is free again for
// the next row.
class Routing : public Broker, public ::testing::WithParamInterface<routing_case> {};

TEST_P(Routing, TheInstanceGetsItsDefaultAndSleepStates) {
    const routing_case& c = GetParam();
    const device* dev = nullptr;
    ASSERT_EQ(c.allocate(&dev), 0) << c.what;
    auto updates = tn_pinctrl_updates(c.reg);
    ASSERT_EQ(updates.size(), 2u) << c.what;
    EXPECT_EQ(updates[0], c.words) << c.what << ": default state";
    std::vector<uint32_t> sleep;
    for (uint32_t w : c.words) {
        // The sleep state is the same list with bit 15 set in each word: 0x0C02060C becomes
        // 0x0C02860C.
        sleep.push_back(w | 0x8000);
    }
    EXPECT_EQ(updates[1], sleep) << c.what << ": sleep state";
}

INSTANTIATE_TEST_SUITE_P(Words, Routing, ::testing::ValuesIn(routing_cases));

TEST_F(Broker, BusPinsCountAsInUseButAbsentLinesNever) {
    const device* dev;
    ASSERT_EQ(iobroker_uart_allocate(P0_25, NONE, NONE, NONE, &dev), 0);
    EXPECT_TRUE(iobroker_pin_in_use(P0_25));
    EXPECT_FALSE(iobroker_pin_in_use(NONE));
    // Absent lines keep their position as NONE, so the count is 4 with a single real pin. The
    // in-use check has to pass over these entries, or every request with an absent line would look
    // busy.
    EXPECT_EQ(iobroker_uart_bus_states[0].pin_count, 4);
    EXPECT_EQ(iobroker_uart_bus_states[0].pins[1], NONE);
    const device* port;
    uint8_t pin;
    EXPECT_EQ(iobroker_gpio_allocate(P0_25, &port, &pin), -ZEPHYR_EBUSY);
    // A taken pin gives EBUSY, which callers can tell from the ENODEV of exhausted instances.
    EXPECT_EQ(iobroker_uart_allocate(P0_25, NONE, NONE, NONE, &dev), -ZEPHYR_EBUSY);
}

TEST_F(Broker, InstancesAreTakenInOrderUntilNoneIsLeft) {
    const device* a;
    const device* b;
    const device* c;
    ASSERT_EQ(iobroker_i2c_allocate(P0_12, P0_11, &a), 0);
    ASSERT_EQ(iobroker_i2c_allocate(P0_02, P0_03, &b), 0);
    EXPECT_EQ(a, DEVICE_DT_GET(i2c1));
    EXPECT_EQ(b, DEVICE_DT_GET(i2c0));
    // P0_26 and P0_27 are free, so this refusal comes from the instances alone: both are taken.
    EXPECT_EQ(iobroker_i2c_allocate(P0_26, P0_27, &c), -ZEPHYR_ENODEV);
    EXPECT_EQ(tn_route_pad(TWIM0, NRF_FUN_TWIM_SDA), 2);
    EXPECT_TRUE(iobroker_release(a));
    EXPECT_FALSE(iobroker_pin_in_use(P0_12));
    // The search starts from the front again, so the instance just released is found first.
    EXPECT_EQ(iobroker_i2c_allocate(P0_26, P0_27, &c), 0);
    EXPECT_EQ(c, DEVICE_DT_GET(i2c1));
}

TEST_F(Broker, AFailedRouteSkipsToTheNextInstance) {
    // i2c1 comes first in the order, so its failed routing sends the request on to i2c0. Slot 0
    // must not stay marked in use, or i2c1 would be lost to later requests.
    tn_pinctrl_fail_next(TWIM1, -ZEPHYR_EIO);
    const device* dev;
    ASSERT_EQ(iobroker_i2c_allocate(P0_12, P0_11, &dev), 0);
    EXPECT_EQ(dev, DEVICE_DT_GET(i2c0));
    EXPECT_FALSE(iobroker_i2c_bus_states[0].in_use);
}

TEST_F(Broker, PwmOutputsAtOneFrequencyShareAnInstance) {
    const device* a;
    const device* b;
    const device* c;
    uint32_t ch_a, ch_b, ch_c;
    ASSERT_EQ(iobroker_pwm_channel_allocate(P0_02, 500, false, &a, &ch_a), 0);
    ASSERT_EQ(iobroker_pwm_channel_allocate(P0_03, 500, false, &b, &ch_b), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ch_a, 0u);
    EXPECT_EQ(ch_b, 1u);
    // The 3 added to the word is the line of P0_03. After the release below, the same word ends in
    // 0x1FF, the pattern for no line.
    EXPECT_EQ(tn_pinctrl_log(PWM3).back(), 0x17000000u + 3) << "channel 1 connected directly";
    ASSERT_EQ(iobroker_pwm_channel_allocate(P0_26, 1000, false, &c, &ch_c), 0);
    EXPECT_NE(c, a) << "another frequency takes another instance";
    // The frequency matches the first instance and that one still has free channels, so only the
    // exclusive flag can force another instance.
    ASSERT_EQ(iobroker_pwm_channel_allocate(P0_27, 500, true, &c, &ch_c), 0);
    EXPECT_NE(c, a) << "an exclusive output takes its own instance";
    EXPECT_TRUE(iobroker_pwm_channel_release(a, 1));
    EXPECT_EQ(tn_pinctrl_log(PWM3).back(), 0x170001FFu) << "the channel is disconnected";
    EXPECT_TRUE(iobroker_pwm_instance_states[0].in_use);
    // Channel 1 is already free, so a second release is refused and must not disturb channel 0,
    // which still holds the instance.
    EXPECT_FALSE(iobroker_pwm_channel_release(a, 1));
    EXPECT_TRUE(iobroker_pwm_channel_release(a, 0));
    EXPECT_FALSE(iobroker_pwm_instance_states[0].in_use) << "the last channel frees the instance";
    EXPECT_FALSE(iobroker_pwm_channel_release(a, 4));
}

TEST_F(Broker, SharingSkipsAnInstanceWithAllFourChannelsTaken) {
    const uint16_t pins[] = {P0_02, P0_03, P0_26, P0_27};
    const device* dev;
    uint32_t ch;
    for (uint16_t p : pins) {
        ASSERT_EQ(iobroker_pwm_channel_allocate(p, 500, false, &dev, &ch), 0);
        EXPECT_EQ(dev, DEVICE_DT_GET(pwm3));
    }
    ASSERT_EQ(iobroker_pwm_channel_allocate(P0_28, 500, false, &dev, &ch), 0);
    EXPECT_EQ(dev, DEVICE_DT_GET(pwm2)) << "a full instance has no channel to share";
    EXPECT_EQ(ch, 0u);
    // The mask has one bit per channel: 1 + 2 + 4 + 8 = 0x0F when all four are taken.
    EXPECT_EQ(iobroker_pwm_instance_states[0].channels_used, 0x0F);
    EXPECT_EQ(tn_route_pad(PWM2, NRF_FUN_PWM_OUT0), 28);
}

TEST_F(Broker, AFifthExclusivePwmFindsNoInstance) {
    const uint16_t pins[] = {P0_02, P0_03, P0_26, P0_27};
    const device* dev;
    uint32_t ch;
    for (uint16_t p : pins) {
        ASSERT_EQ(iobroker_pwm_channel_allocate(p, 500, true, &dev, &ch), 0);
    }
    // Each exclusive output uses up a whole instance for one channel, so four requests exhaust
    // them all, although P0_28 itself is free.
    EXPECT_EQ(iobroker_pwm_channel_allocate(P0_28, 500, true, &dev, &ch), -ZEPHYR_ENODEV);
}

TEST_F(Broker, AnalogInputsOnlyOnTheirPadsAndNoDac) {
    const device* dev;
    uint8_t channel, input;
    EXPECT_EQ(iobroker_adc_allocate(P1_15, &dev, &channel, &input), -ZEPHYR_EINVAL);
    ASSERT_EQ(iobroker_adc_allocate(P0_02, &dev, &channel, &input), 0);
    EXPECT_EQ(input, 0) << "P0_02 is AIN0";
    EXPECT_TRUE(iobroker_pin_in_use(P0_02));
    EXPECT_EQ(iobroker_adc_allocate(P0_02, &dev, &channel, &input), -ZEPHYR_EBUSY);
    EXPECT_TRUE(iobroker_adc_release(dev, channel));
    EXPECT_FALSE(iobroker_pin_in_use(P0_02));
    // P0_02 was released just above, so the refusal is about the missing converter and not about a
    // busy pin.
    EXPECT_EQ(iobroker_dac_allocate(P0_02, &dev, &channel, &input), -ZEPHYR_ENOSYS);
    EXPECT_FALSE(iobroker_dac_release(dev, 0));
}

}  // namespace
