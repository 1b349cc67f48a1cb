// Python timeouts to counts and kernel ticks: every float, including the
// ones that would overflow a conversion, gives a defined answer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ports/zephyr-tn/common-hal/busio/UART.h"
#include "shared/runtime/timeout.h"

namespace {

// Table-driven checks of how float seconds become a bounded count of units or kernel ticks, and
// how ticks become seconds again. Each conversion from seconds returns a result kind and writes
// its value through a pointer, so a row checks both. The tests share no state.
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

struct units_case {
    float seconds;
    float per_second;
    // Largest count still reported as finite. At 1000 per second, 5e6 s gives 5e9, which is above
    // UINT32_MAX - 1 (4294967294), so that row expects TN_TIMEOUT_FOREVER.
    uint64_t max;
    tn_timeout_result_t result;
    uint64_t units;
};

TEST(Timeout, SecondsToUnitsNeverOverflows) {
    const units_case cases[] = {
        {0.0f, 1e6f, UINT64_MAX, TN_TIMEOUT_FINITE, 0},
        {-0.5f, 1e6f, UINT64_MAX, TN_TIMEOUT_FINITE, 0},
        {-inf, 1e6f, UINT64_MAX, TN_TIMEOUT_FINITE, 0},
        {1e-7f, 1e6f, UINT64_MAX, TN_TIMEOUT_FINITE, 0},
        {1.5e-6f, 1e6f, UINT64_MAX, TN_TIMEOUT_FINITE, 1},
        {1.0f, 1e6f, UINT64_MAX, TN_TIMEOUT_FINITE, 1000000},
        {100.0f, 1000.0f, UINT32_MAX - 1, TN_TIMEOUT_FINITE, 100000},
        {1e13f, 1e6f, UINT64_MAX, TN_TIMEOUT_FINITE, static_cast<uint64_t>(1e13f * 1e6f)},
        {1e30f, 1e6f, UINT64_MAX, TN_TIMEOUT_FOREVER, 0},
        {3.4e38f, 1e6f, UINT64_MAX, TN_TIMEOUT_FOREVER, 0},
        {inf, 1e6f, UINT64_MAX, TN_TIMEOUT_FOREVER, 0},
        {5e6f, 1000.0f, UINT32_MAX - 1, TN_TIMEOUT_FOREVER, 0},
        {nan, 1e6f, UINT64_MAX, TN_TIMEOUT_NAN, 0},
        {-nan, 1000.0f, UINT32_MAX - 1, TN_TIMEOUT_NAN, 0},
    };
    for (const units_case& c : cases) {
        // No row expects 99, so a call that leaves the output unwritten fails, also in the forever
        // and NaN rows, which expect 0.
        uint64_t units = 99;
        EXPECT_EQ(tn_timeout_units(c.seconds, c.per_second, c.max, &units), c.result) << c.seconds;
        EXPECT_EQ(units, c.units) << c.seconds;
    }
}

struct ticks_case {
    float seconds;
    tn_timeout_result_t result;
    // Part ticks round up: at 32768 ticks per second 0.1 s is 3276.8 ticks, so 3277 is expected.
    // The unit counts above round down instead, 1.5 to 1.
    k_timeout_t ticks;
};

TEST(Timeout, SecondsToTicksRoundsUpAndClamps) {
    const ticks_case cases[] = {
        {0.0f, TN_TIMEOUT_FINITE, K_NO_WAIT},
        {-0.5f, TN_TIMEOUT_FINITE, K_NO_WAIT},
        {1e-6f, TN_TIMEOUT_FINITE, K_TICKS(1)},  // 1 us is a part of a tick: a whole one
        {0.1f, TN_TIMEOUT_FINITE, K_TICKS(3277)},
        {1.0f, TN_TIMEOUT_FINITE, K_TICKS(32768)},
        {100.0f, TN_TIMEOUT_FINITE, K_TICKS(3276800)},
        {1e30f, TN_TIMEOUT_FOREVER, K_FOREVER},
        {inf, TN_TIMEOUT_FOREVER, K_FOREVER},
        {nan, TN_TIMEOUT_NAN, K_NO_WAIT},
    };
    for (const ticks_case& c : cases) {
        k_timeout_t t{12345};
        EXPECT_EQ(tn_uart_timeout_from_seconds(c.seconds, &t), c.result) << c.seconds;
        EXPECT_EQ(t.ticks, c.ticks.ticks) << c.seconds;
    }
}

TEST(Timeout, TicksToSecondsNeverOverflows) {
    EXPECT_EQ(tn_uart_timeout_to_seconds(K_FOREVER), -1.0f);
    EXPECT_EQ(tn_uart_timeout_to_seconds(K_NO_WAIT), 0.0f);
    EXPECT_FLOAT_EQ(tn_uart_timeout_to_seconds(K_TICKS(32768)), 1.0f);
    // 10^13 s in ticks: ticks x 10^6 would not fit 64 bits.
    k_timeout_t t;
    ASSERT_EQ(tn_uart_timeout_from_seconds(1e13f, &t), TN_TIMEOUT_FINITE);
    // Near 1e13 neighbouring floats are 2^20 (1048576) apart, so the tolerance of 1e7 allows about
    // nine steps of rounding.
    EXPECT_NEAR(tn_uart_timeout_to_seconds(t), 1e13f, 1e7f);
}

}  // namespace
