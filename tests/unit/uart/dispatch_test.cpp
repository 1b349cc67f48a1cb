// The UART calls reach the operation of the device's own driver; a missing
// operation answers -ENOSYS; the test knob overrides any call's answer.
#include <gtest/gtest.h>

#include "sim/rtos/sim_uart.h"
#include "zephyr/drivers/uart.h"
#include "zephyr/rtos_errno.h"

namespace {

// Checks that a UART call goes through the operation table of the device it is given, using a fake
// driver that implements configure alone. The fake leaves the baud rate it received in configured,
// which shows that the call arrived. Injected failures are set and cleared within the test that
// uses them.
int configured = 0;

int fake_configure(const device*, const uart_config* cfg) {
    configured = static_cast<int>(cfg->baudrate);
    return 0;
}

constexpr uart_driver_api fake_api() {
    // Value initialisation leaves the other operations null, which is what makes uart_fifo_fill
    // answer -ENOSYS.
    uart_driver_api api{};
    api.configure = fake_configure;
    return api;
}

constinit const uart_driver_api fake = fake_api();

TEST(UartDispatch, CallsReachTheDriverOrAnswerEnosys) {
    device dev{"fake", &fake, nullptr, nullptr, nullptr, nullptr};
    // This device has no operation table at all, so the calls must check the table itself before
    // looking inside it.
    device bare{"bare", nullptr, nullptr, nullptr, nullptr, nullptr};
    uart_config cfg{4800, 0, 1, 3, 0};
    EXPECT_EQ(uart_configure(&dev, &cfg), 0);
    EXPECT_EQ(configured, 4800);
    uint8_t byte = 0;
    EXPECT_EQ(uart_fifo_fill(&dev, &byte, 1), -ZEPHYR_ENOSYS);
    EXPECT_EQ(uart_configure(&bare, &cfg), -ZEPHYR_ENOSYS);
    EXPECT_EQ(uart_irq_callback_user_data_set(&bare, nullptr, nullptr), -ZEPHYR_ENOSYS);
    uart_irq_rx_enable(&bare);  // nothing to do, nothing breaks
}

TEST(UartDispatch, TheKnobAnswersAChosenCode) {
    device dev{"fake", &fake, nullptr, nullptr, nullptr, nullptr};
    device other{"other", &fake, nullptr, nullptr, nullptr, nullptr};
    uart_config cfg{9600, 0, 1, 3, 0};
    tn_sim_uart_fail(&dev, "configure", -ZEPHYR_EIO);
    EXPECT_EQ(uart_configure(&dev, &cfg), -ZEPHYR_EIO);
    EXPECT_EQ(uart_configure(&other, &cfg), 0);
    // A null device applies the failure to other as well, not just to dev.
    tn_sim_uart_fail(nullptr, "configure", -ZEPHYR_EBUSY);
    EXPECT_EQ(uart_configure(&other, &cfg), -ZEPHYR_EBUSY);
    tn_sim_uart_fail_clear();
    EXPECT_EQ(uart_configure(&dev, &cfg), 0);
    tn_sim_uart_fail(&dev, "configure", -ZEPHYR_EIO);
    // A code of 0 removes the failure for this device, so the driver answers again.
    tn_sim_uart_fail(&dev, "configure", 0);
    EXPECT_EQ(uart_configure(&dev, &cfg), 0);
}

}  // namespace
