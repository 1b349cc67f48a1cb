// The RTOS I2C calls on the chip's devices: forwarding to the TWIM driver,
// its speed classes, and the answers of a device without an I2C driver.
#include <gtest/gtest.h>

#include "sim/board/chip/twim.h"
#include "zephyr/device.h"
#include "zephyr/drivers/i2c.h"
#include "zephyr/rtos_errno.h"

namespace {

// Calls the RTOS I2C API on the chip's device objects and compares the error codes it returns, for
// two I2C devices and for a GPIO device. The devices are shared by the whole process and not
// rebuilt for each test, so an injected answer must be used up by the test that asked for it.
TEST(I2cDriver, SpeedClassesTheChipHas) {
    const device* dev = DEVICE_DT_GET(i2c1);
    struct row {
        uint32_t config;
        int result;
    };
    const row rows[] = {
        {I2C_SPEED_SET(I2C_SPEED_STANDARD), 0},
        {I2C_SPEED_SET(I2C_SPEED_FAST), 0},
        {I2C_SPEED_SET(I2C_SPEED_FAST_PLUS), -ZEPHYR_EINVAL},
        {I2C_SPEED_SET(I2C_SPEED_HIGH), -ZEPHYR_EINVAL},
        {I2C_SPEED_SET(I2C_SPEED_FAST) | I2C_ADDR_10_BITS, -ZEPHYR_EINVAL},
    };
    for (const row& r : rows) {
        EXPECT_EQ(i2c_configure(dev, r.config), r.result) << r.config;
    }
    uint32_t config = 0;
    ASSERT_EQ(i2c_get_config(dev, &config), 0);
    // Two refused speeds and a refused address mode came after the fast setting, so this shows
    // that a refusal leaves the configuration alone.
    EXPECT_EQ(I2C_SPEED_GET(config), I2C_SPEED_FAST);
}

TEST(I2cDriver, ATransferNeedsRoutedPadsAndNoMessagesNeedNothing) {
    const device* dev = DEVICE_DT_GET(i2c0);
    ASSERT_EQ(device_init(dev), -ZEPHYR_EALREADY);  // the kernel brought it up at boot
    uint8_t byte = 0;
    i2c_msg msg = {&byte, 1, I2C_MSG_WRITE | I2C_MSG_STOP};
    EXPECT_EQ(i2c_transfer(dev, &msg, 0, 0x48), 0);
    EXPECT_EQ(i2c_transfer(dev, &msg, 1, 0x48), -ZEPHYR_EIO);
}

TEST(I2cDriver, InjectedAnswersComeFirstAndRunOut) {
    const device* dev = DEVICE_DT_GET(i2c0);
    i2c_msg msg = {nullptr, 0, I2C_MSG_WRITE | I2C_MSG_STOP};
    // Queues two answers; the third transfer reaches the model itself.
    tn_twim_inject(0, -ZEPHYR_EBUSY, 2);
    EXPECT_EQ(i2c_transfer(dev, &msg, 1, 0x48), -ZEPHYR_EBUSY);
    EXPECT_EQ(i2c_transfer(dev, &msg, 1, 0x48), -ZEPHYR_EBUSY);
    EXPECT_EQ(i2c_transfer(dev, &msg, 1, 0x48), -ZEPHYR_EIO);  // no pads routed
}

TEST(I2cDriver, DevicesWithoutAnI2cDriverAnswerNotImplemented) {
    const device* dev = DEVICE_DT_GET(gpio0);
    uint32_t config = 0;
    EXPECT_EQ(i2c_configure(dev, I2C_SPEED_SET(I2C_SPEED_STANDARD)), -ZEPHYR_ENOSYS);
    EXPECT_EQ(i2c_get_config(dev, &config), -ZEPHYR_ENOSYS);
    // Even zero messages, which an I2C device answers with 0, are refused here.
    EXPECT_EQ(i2c_transfer(dev, nullptr, 0, 0x48), -ZEPHYR_ENOSYS);
}

}  // namespace
