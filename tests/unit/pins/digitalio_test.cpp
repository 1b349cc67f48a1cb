// DigitalInOut's port layer over the GPIO model: open-drain emulation when
// the driver refuses open drain, the failures that become results, and the
// line given back at deinit.
#include <gtest/gtest.h>

#include "ports/zephyr-tn/internal-modules/iobroker.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "sim/board/chip/gpio_port.h"
#include "sim/board/pads/pads.h"
#include "sim/rtos/sim_kernel.h"
#include "zephyr/rtos_errno.h"

namespace {

// Runs one DigitalInOut object through the port layer's calls and compares what it reports with
// the GPIO flags, the simulated pad and the kernel log. The fixture resets the models and
// constructs the object on P1_15 before each test, so a test starts with the line claimed, and the
// teardown gives it back. Injected driver errors apply to the next call of their kind, so each is
// armed directly before the call it is meant for. The pad number is 32 + 15 = 47.
constexpr int led_pad = 47;  // P1_15

class PortLayer : public ::testing::Test {
protected:
    void SetUp() override {
        // The models are reset before the construct, since a reset after it would undo the
        // configuration the construct has just made.
        tn_pads_reset();
        tn_gpio_reset();
        tn_sim_kernel_log_clear();
        pull_up = tn_pads_driver("pull-up");
        ASSERT_EQ(common_hal_digitalio_digitalinout_construct(&io, &pin_P1_15), DIGITALINOUT_OK);
    }
    void TearDown() override {
        // Some tests have already released the object by now, so deinit has to accept one that
        // holds no line.
        common_hal_digitalio_digitalinout_deinit(&io);
    }
    digitalio_digitalinout_obj_t io{};
    int pull_up = 0;
};

TEST_F(PortLayer, OpenDrainIsEmulatedWhenTheDriverRefusesIt) {
    tn_gpio_refuse_open_drain(1, true);
    // An emulated 1 turns the pin into an input, so the level must come from outside. Without this
    // pull the pad would float and read low.
    tn_pads_set(led_pad, pull_up, tn_drive::pull_up);
    EXPECT_EQ(common_hal_digitalio_digitalinout_switch_to_output(&io, true, DRIVE_MODE_OPEN_DRAIN), DIGITALINOUT_OK);
    EXPECT_TRUE(io.fake_open_drain);
    EXPECT_EQ(tn_pads_chip_drive(led_pad), tn_drive::none) << "a 1 lets the line go";
    EXPECT_EQ(tn_gpio_flags(1, 15), GPIO_INPUT);
    EXPECT_TRUE(tn_pads_level(led_pad));
    EXPECT_TRUE(common_hal_digitalio_digitalinout_get_value(&io));
    common_hal_digitalio_digitalinout_set_value(&io, false);
    EXPECT_EQ(tn_pads_chip_drive(led_pad), tn_drive::low);
    EXPECT_FALSE(common_hal_digitalio_digitalinout_get_value(&io));
    EXPECT_EQ(common_hal_digitalio_digitalinout_get_direction(&io), DIRECTION_OUTPUT);
    EXPECT_EQ(common_hal_digitalio_digitalinout_get_drive_mode(&io), DRIVE_MODE_OPEN_DRAIN);
    // A second outside driver now holds the pad low. Writing 1 only lets go of the line, so the
    // pad stays low while get_value still returns true from the stored value.
    tn_pads_set(led_pad, tn_pads_driver("short"), tn_drive::low);
    common_hal_digitalio_digitalinout_set_value(&io, true);
    EXPECT_TRUE(common_hal_digitalio_digitalinout_get_value(&io)) << "value reads what was written, not the line";
    EXPECT_EQ(common_hal_digitalio_digitalinout_set_drive_mode(&io, DRIVE_MODE_PUSH_PULL), DIGITALINOUT_OK);
    EXPECT_FALSE(io.fake_open_drain);
}

TEST_F(PortLayer, ARealOpenDrainDriverSinksAndReleases) {
    common_hal_digitalio_digitalinout_switch_to_output(&io, false, DRIVE_MODE_OPEN_DRAIN);
    EXPECT_FALSE(io.fake_open_drain);
    EXPECT_EQ(tn_pads_chip_drive(led_pad), tn_drive::open_drain_low);
    common_hal_digitalio_digitalinout_set_value(&io, true);
    // No pull is configured, so a released open-drain output leaves nothing of the chip on the
    // pad.
    EXPECT_EQ(tn_pads_chip_drive(led_pad), tn_drive::none);
}

TEST_F(PortLayer, DriverFailuresBecomeResultsAndLogLines) {
    common_hal_digitalio_digitalinout_switch_to_output(&io, false, DRIVE_MODE_PUSH_PULL);
    tn_gpio_fail_next(1, tn_gpio_call::configure, -ZEPHYR_EIO);
    EXPECT_EQ(common_hal_digitalio_digitalinout_set_drive_mode(&io, DRIVE_MODE_OPEN_DRAIN), DIGITALINOUT_PIN_BUSY);
    // The stored mode may change only once the driver has accepted it. Here the configure call
    // failed, so push-pull is still reported.
    EXPECT_EQ(common_hal_digitalio_digitalinout_get_drive_mode(&io), DRIVE_MODE_PUSH_PULL);
    tn_gpio_fail_next(1, tn_gpio_call::write, -ZEPHYR_EIO);
    common_hal_digitalio_digitalinout_set_value(&io, true);
    EXPECT_TRUE(common_hal_digitalio_digitalinout_get_value(&io)) << "the value is kept in every case";
    common_hal_digitalio_digitalinout_switch_to_input(&io, PULL_UP);
    tn_gpio_fail_next(1, tn_gpio_call::configure, -ZEPHYR_EINVAL);
    // EINVAL from the driver becomes the invalid-pull result, unlike the EIO above, which became
    // pin-busy. The previous pull stays recorded.
    EXPECT_EQ(common_hal_digitalio_digitalinout_set_pull(&io, PULL_DOWN), DIGITALINOUT_INVALID_PULL);
    EXPECT_EQ(common_hal_digitalio_digitalinout_get_pull(&io), PULL_UP);
    tn_gpio_fail_next(1, tn_gpio_call::read, -ZEPHYR_EIO);
    EXPECT_FALSE(common_hal_digitalio_digitalinout_get_value(&io)) << "a failed read reads false";
    // The -5 is EIO. Only the drive mode and the write leave a line: the refused pull and the
    // failed read add nothing to the log.
    EXPECT_EQ(tn_sim_kernel_log(), "Failed to set drive mode -5\nFailed to set value -5\n");
}

TEST_F(PortLayer, ActiveLowLinesAreInvertedBothWays) {
    common_hal_digitalio_digitalinout_switch_to_output(&io, false, DRIVE_MODE_PUSH_PULL);
    // The mask is changed directly in the driver's data, without the port layer knowing. With bit
    // 15 set, the logical 1 written next is a low pad.
    tn_gpio_data[1].common.invert |= 1u << 15;
    common_hal_digitalio_digitalinout_set_value(&io, true);
    EXPECT_FALSE(tn_pads_level(led_pad));
    common_hal_digitalio_digitalinout_switch_to_input(&io, PULL_UP);
    tn_gpio_data[1].common.invert |= 1u << 15;  // configuring without the active-low flag cleared it
    EXPECT_FALSE(common_hal_digitalio_digitalinout_get_value(&io)) << "a pulled-up active-low line reads 0";
}

TEST_F(PortLayer, AFailedConfigurationGivesTheLineBack) {
    // The fixture already holds P1_15. Were it not released first, the construct below could fail
    // on the claim and the injected configure error would wait for some later call.
    common_hal_digitalio_digitalinout_deinit(&io);
    tn_gpio_fail_next(1, tn_gpio_call::configure, -ZEPHYR_EIO);
    EXPECT_EQ(common_hal_digitalio_digitalinout_construct(&io, &pin_P1_15), DIGITALINOUT_PIN_BUSY);
    // Construct claims the pin before configuring it, so a failure in between has to drop the
    // claim, or the retry at the end would find the pin busy.
    EXPECT_FALSE(iobroker_pin_in_use(pin_P1_15.package_pin));
    EXPECT_TRUE(common_hal_digitalio_digitalinout_deinited(&io));
    EXPECT_EQ(common_hal_digitalio_digitalinout_construct(&io, &pin_P1_15), DIGITALINOUT_OK);
}

TEST_F(PortLayer, DeinitDisconnectsTheLineOnce) {
    common_hal_digitalio_digitalinout_switch_to_output(&io, true, DRIVE_MODE_PUSH_PULL);
    common_hal_digitalio_digitalinout_deinit(&io);
    EXPECT_TRUE(common_hal_digitalio_digitalinout_deinited(&io));
    EXPECT_EQ(tn_pads_chip_drive(led_pad), tn_drive::none);
    EXPECT_FALSE(iobroker_pin_in_use(pin_P1_15.package_pin));
    common_hal_digitalio_digitalinout_deinit(&io);
}

}  // namespace
