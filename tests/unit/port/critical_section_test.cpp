// The critical section: it nests, holds off interrupt handlers and other
// threads until the outermost enable, works from interrupt context, and an
// unbalanced enable restarts the board into safe mode.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "shared-bindings/microcontroller/__init__.h"
#include "sim/board/board.h"
#include "sim/rtos/sim_kernel.h"
#include "supervisor/port.h"
#include "tests/unit/rtos/test_util.h"
#include "zephyr/kernel.h"

namespace {

// Counted in the timer's handler and read by the test thread, hence atomic.
std::atomic<int> expiries{0};
k_timer ticker;

TEST(CriticalSection, NestsAndNoInterruptRunsInsideIt) {
    k_timer_init(&ticker, [](k_timer*) { expiries++; }, nullptr);
    k_timer_start(&ticker, K_TICKS(32), K_TICKS(32));
    // Proves the ticker runs before its silence is taken as evidence.
    ASSERT_TRUE(eventually([] { return expiries > 0; }));
    common_hal_mcu_disable_interrupts();
    common_hal_mcu_disable_interrupts();
    // Read after the disable, so no expiry can slip in between. An expiry is due every 32 ticks,
    // about 1 ms, so some 30 fall due in each 30000 us wait below.
    int held = expiries;
    k_busy_wait(30000);
    EXPECT_EQ(expiries, held);
    common_hal_mcu_enable_interrupts();
    k_busy_wait(30000);
    EXPECT_EQ(expiries, held) << "an inner enable let an interrupt in";
    common_hal_mcu_enable_interrupts();
    EXPECT_TRUE(eventually([&] { return expiries > held; }));
    k_timer_stop(&ticker);
}

TEST(CriticalSection, KeepsOtherThreadsOutUntilTheOutermostEnable) {
    std::atomic<bool> entered{false};
    common_hal_mcu_disable_interrupts();
    std::thread other([&] {
        common_hal_mcu_disable_interrupts();
        entered = true;
        common_hal_mcu_enable_interrupts();
    });
    common_hal_mcu_disable_interrupts();
    // Gives the other thread time to reach its own disable, where it must block; the enable after
    // this leaves the section held once.
    k_busy_wait(20000);
    common_hal_mcu_enable_interrupts();
    k_busy_wait(20000);
    EXPECT_FALSE(entered);
    common_hal_mcu_enable_interrupts();
    other.join();
    EXPECT_TRUE(entered);
}

TEST(CriticalSection, WorksInInterruptContext) {
    std::atomic<bool> done{false};
    tn_sim_isr_post([&] {
        common_hal_mcu_disable_interrupts();
        common_hal_mcu_disable_interrupts();
        common_hal_mcu_enable_interrupts();
        common_hal_mcu_enable_interrupts();
        done = true;
    });
    ASSERT_TRUE(eventually([&] { return done.load(); }));
    // The dispatcher is free again: a timer still fires.
    expiries = 0;
    k_timer_init(&ticker, [](k_timer*) { expiries++; }, nullptr);
    // No period, so one expiry: it comes only if the nested enables above let go of the section
    // completely.
    k_timer_start(&ticker, K_TICKS(32), K_NO_WAIT);
    EXPECT_TRUE(eventually([] { return expiries > 0; }));
}

TEST(CriticalSection, UnbalancedEnableRestartsIntoSafeMode) {
    tn_board_observe_resets(true);
    // Clears the kept word, so the value checked at the end comes from this restart.
    port_set_saved_word(0);
    uint32_t before = tn_board_reset_count();
    common_hal_mcu_disable_interrupts();
    common_hal_mcu_enable_interrupts();
    // Run on its own thread, since the restart may not return; the test thread goes on to watch
    // the reset count.
    std::thread([] { common_hal_mcu_enable_interrupts(); }).detach();
    ASSERT_TRUE(eventually([&] { return tn_board_reset_count() > before; }));
    EXPECT_EQ(port_get_saved_word(), 0xB70005D1u);  // guard with SAFE_MODE_INTERRUPT_ERROR
}

}  // namespace
