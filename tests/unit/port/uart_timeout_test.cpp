// The UART's timeouts in seconds against kernel ticks (32768 a second):
// rounded up so no wait ends early, nothing for zero or negative values, and
// the way back within one tick.
#include <gtest/gtest.h>

#include <cmath>

#include "ports/zephyr-tn/common-hal/busio/UART.h"

namespace {

k_timeout_t ticks_of(float seconds) {
    k_timeout_t t{12345};
    tn_uart_timeout_from_seconds(seconds, &t);
    return t;
}

TEST(UartTimeout, SecondsBecomeTicksRoundedUp) {
    struct {
        float seconds;
        k_ticks_t ticks;
    } cases[] = {
        {0.5f, 16384},         {1.0f, 32768}, {0.001f, 33}, {0.0f, 0}, {-1.0f, 0}, {3600.0f, 117964800},
        {16777216.5f, k_ticks_t{16777216} * 32768},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ticks_of(c.seconds).ticks, c.ticks) << c.seconds;
    }
}

TEST(UartTimeout, TicksComeBackAsTheSecondsWithinOneTick) {
    for (float s : {0.25f, 0.1f, 1.1f, 3.7f, 59.9f, 1000.25f, 4293.5f, 5000.75f, 86400.0f}) {
        float back = tn_uart_timeout_to_seconds(ticks_of(s));
        EXPECT_NEAR(back, s, std::max(1.0f / 32768, s * 1e-7f)) << s;
    }
    EXPECT_EQ(tn_uart_timeout_to_seconds(ticks_of(INFINITY)), -1.0f);
}

}  // namespace
