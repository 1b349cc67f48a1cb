// The watchdog's timeout bound, applied to the milliseconds the timer and
// the hardware take: every single-precision timeout accepted fits the 32-bit
// millisecond count, and every one beyond it is refused with the maximum
// error, the fractions just past the whole-second limit included.
#include <gtest/gtest.h>

#include <cstdint>

#include "shared-bindings/watchdog/WatchDogTimer.h"
#include "tests/unit/support/raised.h"
#include "tests/unit/support/test_state.h"

namespace {

alignas(16) uint8_t heap[16 * 1024];
alignas(16) uint8_t pystack[1024];

struct bound_case {
    float seconds;
    bool accepted;
};

TEST(WatchdogTimeout, TheBoundIsTheMillisecondCount) {
    test_interp_start(heap, sizeof heap, pystack, sizeof pystack);
    watchdog_watchdogtimer_obj_t* w = &common_hal_mcu_watchdogtimer_obj;
    const bound_case cases[] = {
        {0.001f, true},      {1.0f, true},         {4294967.0f, true},  // 4294967040 ms as a float
        {4294967.5f, false}, {4294968.0f, false},  {1e10f, false},
    };
    for (const bound_case& c : cases) {
        raised_t r = catch_raise([&] { common_hal_watchdog_set_timeout(w, c.seconds); });
        if (c.accepted) {
            EXPECT_EQ(r.type, nullptr) << c.seconds << ": " << r.message;
            EXPECT_EQ(common_hal_watchdog_get_timeout(w), c.seconds);
            EXPECT_LE(double(c.seconds) * 1000.0, double(UINT32_MAX));
        } else {
            EXPECT_EQ(r.message, "timeout must be <= 4294967") << c.seconds;
        }
    }
    EXPECT_EQ(common_hal_watchdog_get_mode(w), WATCHDOGMODE_NONE);
    test_state_stop();
}

}  // namespace
