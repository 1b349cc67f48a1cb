// The UART's timeouts in seconds against kernel ticks (32768 a second):
// rounded up so no wait ends early, nothing for zero, negative or NaN, and
// huge or infinite values capped instead of overflowing the tick count.
#include <gtest/gtest.h>

#include <cmath>

#include "ports/zephyr-tn/common-hal/busio/UART.h"

namespace {

TEST(UartTimeout, SecondsBecomeTicksRoundedUp) {
    constexpr k_ticks_t capped = k_ticks_t{4294967040} * 32768;
    struct {
        float seconds;
        k_ticks_t ticks;
    } cases[] = {
        {0.5f, 16384},     {1.0f, 32768},          {0.001f, 33},        {1e-7f, 0},       {0.0f, 0},
        {-1.0f, 0},        {NAN, 0},               {3600.0f, 117964800}, {1e30f, capped}, {INFINITY, capped},
        {4294967040.0f, capped}, {16777216.5f, k_ticks_t{16777216} * 32768},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tn_uart_timeout_from_seconds(c.seconds).ticks, c.ticks) << c.seconds;
    }
}

TEST(UartTimeout, TicksComeBackAsTheSecondsWithinOneTick) {
    for (float s : {0.25f, 0.1f, 1.1f, 3.7f, 59.9f, 1000.25f, 4293.5f, 5000.75f, 86400.0f}) {
        float back = tn_uart_timeout_to_seconds(tn_uart_timeout_from_seconds(s));
        EXPECT_NEAR(back, s, std::max(1.0f / 32768, s * 1e-7f)) << s;
    }
    EXPECT_EQ(tn_uart_timeout_to_seconds(K_FOREVER), -1.0f);
    EXPECT_NEAR(tn_uart_timeout_to_seconds(tn_uart_timeout_from_seconds(INFINITY)), 4294967040.0f, 1.0f);
}

}  // namespace
