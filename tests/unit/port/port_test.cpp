// The port services: main-thread set-up, the timed idle and its wake-ups,
// the clocks, the port heap, the kept word and the bootloader request.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "board/build_settings.h"
#include "sim/board/board.h"
#include "sim/rtos/sim_kernel.h"
#include "supervisor/port.h"
#include "tests/unit/rtos/test_util.h"
#include "tn_hw.h"
#include "zephyr/kernel.h"

namespace {

// A raw tick is 1/1024 s and a kernel tick 1/32768 s, so bounds in raw ticks are multiplied by 32
// to compare with measured times.
constexpr int64_t kernel_ticks_per_tick = 32;

// What port_main() sees from the main thread, copied out so that the test can check it after that
// function returns. Addresses are integers so they can be subtracted and ordered.
struct main_view {
    int prio;
    uintptr_t limit, top, local;
};

main_view on_main;

int port_main() {
    int local = 0;
    port_init();
    on_main = {k_thread_priority_get(k_current_get()), reinterpret_cast<uintptr_t>(port_stack_get_limit()),
               reinterpret_cast<uintptr_t>(port_stack_get_top()), reinterpret_cast<uintptr_t>(&local)};
    return 0;
}

TEST(Port, InitLowersTheMainThreadAndStackBoundsAreTheBoards) {
    tn_board_run_main(port_main);
    EXPECT_EQ(on_main.prio, 14);
    EXPECT_EQ(on_main.top - on_main.limit, tn_board_main_stack_size);
    EXPECT_GT(on_main.local, on_main.limit);
    EXPECT_LT(on_main.local, on_main.top);
}

// Ends an idle that would otherwise never end, so a failing case fails
// instead of hanging.
void wake_after_ms(int ms) {
    // By value and detached: the call returns at once, while the wake comes later and may outlast
    // the case that asked for it.
    std::thread([ms] {
        k_sleep(K_MSEC(ms));
        tn_sim_isr_post([] { port_wake_main_task_from_isr(); });
    }).detach();
}

// A wake posted by a thread counts its delay from the thread's start, and a
// request from the moment it is made, both a little before the measured
// idle: lower bounds are half the delay, still far from "at once".
struct idle_case {
    const char* name;
    std::function<void()> before;  // wake-up requests and posts before the idle
    int64_t at_least;              // kernel ticks
    int64_t below;
};

void PrintTo(const idle_case& c, std::ostream* os) {
    *os << c.name;
}

class Idle : public ::testing::TestWithParam<idle_case> {};

TEST_P(Idle, EndsAtTheEarliestRequestOrAWakeDuringIt) {
    port_init();
    const idle_case& c = GetParam();
    c.before();
    int64_t took = ticks_taken(port_idle_until_interrupt);
    EXPECT_GE(took, c.at_least);
    EXPECT_LT(took, c.below);
}

constexpr int64_t second = CONFIG_SYS_CLOCK_TICKS_PER_SEC;

INSTANTIATE_TEST_SUITE_P(
    Port, Idle,
    ::testing::Values(
        idle_case{"EarliestOfSeveralRequests",
                  [] {
                      port_interrupt_after_ticks(2000);
                      // The smallest request is neither first nor last, so keeping either of those
                      // fails. 100 raw ticks are 3200 kernel ticks, between the bounds 1600 and
                      // 64000.
                      port_interrupt_after_ticks(100);
                      port_interrupt_after_ticks(3000);
                  },
                  50 * kernel_ticks_per_tick, 2000 * kernel_ticks_per_tick},
        idle_case{"ZeroTicksReturnsAtOnce",
                  [] {
                      // A fallback wake at 5 s; the idle must end by itself within 2 s.
                      wake_after_ms(5000);
                      port_interrupt_after_ticks(0);
                  },
                  0, 2 * second},
        idle_case{"WakeJustBeforeTheIdleEndsIt",
                  [] {
                      // The wake comes before the idle and must be remembered, or the idle would
                      // last its 160000 kernel ticks, past the bound of 128000.
                      port_wake_main_task();
                      port_interrupt_after_ticks(5000);
                  },
                  0, 4000 * kernel_ticks_per_tick},
        idle_case{"WakeIsConsumedByTheIdleItEnds",
                  [] {
                      port_wake_main_task();
                      // Uses up the wake. Were it still pending, the measured idle would return at
                      // once instead of lasting towards its 100 raw ticks.
                      port_idle_until_interrupt();
                      port_interrupt_after_ticks(100);
                  },
                  50 * kernel_ticks_per_tick, 30 * second},
        idle_case{"WakeDuringTheIdleEndsIt",
                  [] {
                      wake_after_ms(30);
                      port_interrupt_after_ticks(5000);
                  },
                  ms_to_ticks(15), 4000 * kernel_ticks_per_tick},
        idle_case{"RequestIsForgottenAfterAnIdle",
                  [] {
                      port_interrupt_after_ticks(0);
                      // Uses up the zero request, so the wake after 100 ms is what ends the
                      // measured idle; a request still in force would end it at once.
                      port_idle_until_interrupt();
                      wake_after_ms(100);
                  },
                  ms_to_ticks(50), 30 * second}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Port, RawTicksSplitTheKernelUptime) {
    for (int i = 0; i < 1000; i++) {
        int64_t before = k_uptime_ticks();
        // Out of range on purpose: a call that left it unwritten fails the check below.
        uint8_t sub = 0xFF;
        uint64_t raw = port_get_raw_ticks(&sub);
        int64_t after = k_uptime_ticks();
        ASSERT_LT(sub, kernel_ticks_per_tick);
        // Puts the two parts together again: 100 kernel ticks split into raw 3 and sub 4, and 3 *
        // 32 + 4 = 100.
        int64_t kernel = static_cast<int64_t>(raw) * kernel_ticks_per_tick + sub;
        ASSERT_GE(kernel, before);
        ASSERT_LE(kernel, after);
        ASSERT_EQ(port_get_raw_ticks(nullptr) >= raw, true);
    }
}

struct sleep_case {
    int32_t ms;
    int64_t at_least;
};

void PrintTo(const sleep_case& c, std::ostream* os) {
    *os << c.ms << " ms";
}

class SleepMs : public ::testing::TestWithParam<sleep_case> {};

TEST_P(SleepMs, SleepsTheRoundedUpKernelTicks) {
    int64_t took = ticks_taken([] { port_task_sleep_ms(GetParam().ms); });
    EXPECT_GE(took, GetParam().at_least);
    EXPECT_LT(took, GetParam().at_least + 10 * second);
}

// 1 ms is 32.768 kernel ticks, rounded up to 33, and 20 ms is 655.36, rounded up to 656. Zero and
// negative times do not sleep; -5 taken as unsigned would last some 49 days, far past the 10 s
// allowance.
INSTANTIATE_TEST_SUITE_P(Port, SleepMs,
                         ::testing::Values(sleep_case{1, 33}, sleep_case{20, 656}, sleep_case{0, 0},
                                           sleep_case{-5, 0}, sleep_case{INT32_MIN, 0}),
                         [](const auto& info) {
                             int32_t ms = info.param.ms;
                             // Test names take no minus sign. The value is widened first, because
                             // negating INT32_MIN overflows 32 bits.
                             return (ms < 0 ? "Minus" + std::to_string(-int64_t{ms}) : std::to_string(ms)) + "ms";
                         });

TEST(Port, HeapIsTheKernelHeapAndReportsItsFreeBytesLessTheReserve) {
    tn_sim_kernel_log_clear();
    port_heap_init();
    EXPECT_EQ(tn_sim_kernel_log(), "Skipping region because Zephyr malloc is within bounds\n");
    auto* p = static_cast<uint8_t*>(port_malloc(100, false));
    ASSERT_NE(p, nullptr);
    const tn_hw_ram_layout& ram = tn_hw_ram();
    EXPECT_GE(p, ram.image_end);
    EXPECT_LT(p, ram.ram_end);
    sys_memory_stats stats;
    // Read while p is still allocated, with nothing allocated or freed before the port's figure is
    // taken, so the two differ by the reserve alone.
    ASSERT_EQ(malloc_runtime_stats_get(&stats), 0);
    EXPECT_EQ(port_heap_get_largest_free_size(), stats.free_bytes - 4104);

    // Leaves non-zero bytes behind, so a zeroed allocation that reuses the block has to clear it.
    std::memset(p, 0xAB, 100);
    port_free(p);
    auto* z = static_cast<uint8_t*>(port_malloc_zero(100, true));
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(z[i], 0);
    }
    std::memcpy(z, "kept", 4);
    auto* r = static_cast<uint8_t*>(port_realloc(z, 3000, false));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::memcmp(r, "kept", 4), 0);
    port_free(r);
    port_free(nullptr);
    void* fresh = port_realloc(nullptr, 16, false);
    EXPECT_NE(fresh, nullptr);
    port_free(fresh);
    // The image takes part of the RAM, so a request for its full size cannot fit and gives null.
    EXPECT_EQ(port_malloc(tn_board_ram_size, false), nullptr);
}

struct gpregret_case {
    const char* name;
    void (*act)();
    uint8_t expected;
};

void PrintTo(const gpregret_case& c, std::ostream* os) {
    *os << c.name;
}

class Bootloader : public ::testing::TestWithParam<gpregret_case> {};

TEST_P(Bootloader, RequestWritesTheRetainedRegister) {
    // Differs from each expected value, so an act that writes nothing fails.
    tn_hw_gpregret_set(0x11);
    GetParam().act();
    EXPECT_EQ(tn_hw_gpregret_get(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Port, Bootloader,
    ::testing::Values(gpregret_case{"Uf2", [] { brxboot_request_update_mode(true); }, 0x57},
                      gpregret_case{"Update", [] { brxboot_request_update_mode(false); }, 0x4E},
                      gpregret_case{"Clear", brxboot_clear_update_request, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Port, ResetToBootloaderKeepsTheSavedWordAndTheRequest) {
    tn_board_observe_resets(true);
    port_set_saved_word(0xCAFEF00D);
    // Empties the register, so the 0x57 found later was written by the reset path, the same value
    // as for the Uf2 case.
    brxboot_clear_update_request();
    uint32_t before = tn_board_reset_count();
    std::thread([] { reset_to_bootloader(); }).detach();
    ASSERT_TRUE(eventually([&] { return tn_board_reset_count() > before; }));
    EXPECT_EQ(port_get_saved_word(), 0xCAFEF00Du);
    EXPECT_EQ(tn_hw_gpregret_get(), 0x57);
}

TEST(Port, BootButtonReadsTheBoard) {
    tn_board_set_boot_button(true);
    EXPECT_TRUE(port_boot_button_pressed());
    tn_board_set_boot_button(false);
    EXPECT_FALSE(port_boot_button_pressed());
}

}  // namespace
