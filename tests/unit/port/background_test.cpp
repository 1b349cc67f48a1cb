// The background-callback queue, the supervisor tick, the millisecond clock,
// the interruptible delay and the supervisor lock.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "py/gc.h"
#include "sim/rtos/sim_kernel.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/lock.h"
#include "supervisor/shared/tick.h"
#include "tests/unit/port/stubs.h"
#include "tests/unit/rtos/test_util.h"
#include "zephyr/kernel.h"

namespace {

// Each callback that runs appends its letter here, so one string shows which records ran, in what
// order and how often.
std::string ran;

void record(void* data) {
    ran += static_cast<const char*>(data);
}

background_callback_t cb_a, cb_b, cb_c, cb_d;
char name_a[] = "a", name_b[] = "b", name_d[] = "d";

class Background : public ::testing::Test {
protected:
    void SetUp() override {
        port_init();
        tn_test_heap_start();
        ran.clear();
        background_callback_heap_ready();
    }
    void TearDown() override {
        background_callback_run_all();
    }
};

TEST_F(Background, RunsInOrderAndQueuesARecordOnce) {
    background_callback_add(&cb_a, record, name_a);
    background_callback_add(&cb_b, record, name_b);
    // cb_a is still queued, so this add changes nothing: the log reads "ab", not "aba" or "ba".
    background_callback_add(&cb_a, record, name_a);
    background_callback_run_all();
    EXPECT_EQ(ran, "ab");
    background_callback_run_all();
    EXPECT_EQ(ran, "ab");
}

TEST_F(Background, SelfRequeuingCallbackRunsOncePerRunAll) {
    static int runs = 0;
    runs = 0;
    background_callback_add(&cb_a, [](void*) {
        runs++;
        // Queues the record again with the function and data it already holds. Run-all must leave
        // it for its next call, or it would loop here for good.
        background_callback_add_core(&cb_a);
    }, nullptr);
    background_callback_run_all();
    EXPECT_EQ(runs, 1);
    background_callback_run_all();
    EXPECT_EQ(runs, 2);
    cb_a.fun = nullptr;  // the queued copy now does nothing
}

TEST_F(Background, RunAllInsideACallbackReturnsAtOnce) {
    background_callback_add(&cb_a, [](void*) {
        ran += "a";
        // The nested call must return without touching cb_b, which waits behind; had it run the
        // queue, the log would read "abA".
        background_callback_run_all();
        ran += "A";
    }, nullptr);
    background_callback_add(&cb_b, record, name_b);
    background_callback_run_all();
    EXPECT_EQ(ran, "aAb");
}

TEST_F(Background, PreventedQueueDoesNotRunUntilAllowed) {
    background_callback_add(&cb_a, record, name_a);
    background_callback_prevent();
    background_callback_run_all();
    EXPECT_EQ(ran, "");
    background_callback_allow();
    background_callback_run_all();
    EXPECT_EQ(ran, "a");
}

TEST_F(Background, HeapBoundRecordsAreDroppedAtVmEndAndRefusedUntilTheNextHeap) {
    auto* in_heap = reinterpret_cast<background_callback_t*>(tn_test_gc_heap);
    char* heap_data = reinterpret_cast<char*>(tn_test_gc_heap + 256);
    heap_data[0] = 'h';
    heap_data[1] = 0;
    *in_heap = {};
    cb_c = {};
    // cb_a and cb_d lie wholly outside the heap. Of the two between them, one record is itself in
    // the heap and the other is static with its data there; either is enough to be dropped.
    background_callback_add(&cb_a, record, name_a);
    background_callback_add(in_heap, record, name_b);
    background_callback_add(&cb_c, record, heap_data);
    background_callback_add(&cb_d, record, name_d);
    background_callback_prevent();  // the reset clears the prevention count too
    background_callback_reset();
    EXPECT_EQ(in_heap->next, nullptr);
    EXPECT_EQ(cb_c.prev, nullptr);
    // Both adds are refused now, so the run gives "ad" with neither b nor h, and it runs without
    // an allow because the reset cleared the count.
    background_callback_add(in_heap, record, name_b);
    background_callback_add(&cb_c, record, heap_data);
    background_callback_run_all();
    EXPECT_EQ(ran, "ad");
    background_callback_heap_ready();
    background_callback_add(in_heap, record, name_b);
    background_callback_add(&cb_c, record, heap_data);
    background_callback_run_all();
    EXPECT_EQ(ran, "adbh");
}

TEST_F(Background, CollectionKeepsTheDataOfQueuedRecordsAlive) {
    background_callback_heap_ready();
    void* queued = gc_alloc(64, 0);
    gc_alloc(64, 0);  // reachable from nothing
    // The record holds the one pointer that can keep this block: the test marks none of its local
    // variables. Before the collection its blocks take 4096 + 64 + 64 = 4224 bytes, afterwards 64.
    background_callback_add(&cb_a, record, queued);
    gc_info_t before;
    gc_info(&before);
    gc_collect_start();
    background_callback_gc_collect();
    gc_collect_end();
    gc_info_t after;
    gc_info(&after);
    EXPECT_EQ(after.used, 64u);  // the queued block only: the test's 4096-byte block went too
    EXPECT_GT(before.used, after.used);
    // Drops the record, since its data is a bare block and not a string for record() to append
    // when TearDown runs the queue.
    background_callback_reset();
}

TEST_F(Background, QueuingFromAnotherContextWakesTheIdleMainThread) {
    std::thread([] {
        k_sleep(K_MSEC(30));
        tn_sim_isr_post([] { background_callback_add(&cb_a, record, name_a); });
    }).detach();
    port_interrupt_after_ticks(5000);
    // Woken by the queued record long before the deadline, and the record is there.
    int64_t took = ticks_taken(port_idle_until_interrupt);
    // The deadline is 5000 * 32 = 160000 kernel ticks, so ending below 128000 means the wake ended
    // the idle.
    EXPECT_LT(took, 4000 * 32);
    background_callback_run_all();
    EXPECT_EQ(ran, "a");
}

// Whether a run of short idles sees a wake-up before its deadline: the tick
// queues its callback (and wakes the main thread) only while it runs.
bool tick_wakes_idle() {
    for (int i = 0; i < 20; i++) {
        background_callback_run_all();
        port_interrupt_after_ticks(300);
        if (ticks_taken(port_idle_until_interrupt) < 150 * 32) {
            return true;
        }
    }
    return false;
}

bool idles_undisturbed() {
    for (int i = 0; i < 3; i++) {
        background_callback_run_all();
        port_interrupt_after_ticks(300);
        if (ticks_taken(port_idle_until_interrupt) < 300 * 32) {
            return false;
        }
    }
    return true;
}

TEST_F(Background, TickRunsWhileHeldAndUnbalancedDisableStaysAtZero) {
    // From zero, this must leave the count at zero: at -1 the enable below would bring it back to
    // 0 and the tick would stay off. Then it goes 1, 2, 1 and, at the last disable, 0.
    supervisor_disable_tick();
    supervisor_enable_tick();
    EXPECT_TRUE(tick_wakes_idle()) << "the count went below zero";
    supervisor_enable_tick();
    supervisor_disable_tick();
    EXPECT_TRUE(tick_wakes_idle());
    supervisor_disable_tick();
    EXPECT_TRUE(idles_undisturbed());
}

TEST(Ticks, MillisecondsAreRawTicksTimes1000Over1024) {
    tn_sim_time_scale_set(1e8);  // well past 2^32 ms within a few host milliseconds
    k_sleep(K_MSEC(int64_t{5000000000}));
    for (int i = 0; i < 100; i++) {
        // The clock moves between calls, so the two raw readings bracket the milliseconds; 1024
        // raw ticks make 1000 ms.
        uint64_t raw0 = port_get_raw_ticks(nullptr);
        uint64_t ms = supervisor_ticks_ms64();
        uint32_t ms32 = supervisor_ticks_ms32();
        uint64_t raw1 = port_get_raw_ticks(nullptr);
        ASSERT_GE(ms, raw0 * 1000 / 1024);
        ASSERT_LE(ms, raw1 * 1000 / 1024);
        uint64_t ms32_lo = static_cast<uint32_t>(raw0 * 1000 / 1024);
        uint64_t ms32_hi = static_cast<uint32_t>(raw1 * 1000 / 1024);
        // If the low 32 bits wrap between the two readings, the lower bound exceeds the upper and
        // the range means nothing, so the 32-bit check is skipped.
        if (ms32_lo <= ms32_hi) {
            ASSERT_GE(ms32, ms32_lo);
            ASSERT_LE(ms32, ms32_hi);
        }
    }
    EXPECT_GT(supervisor_ticks_ms64(), uint64_t{1} << 32);
    tn_sim_time_scale_set(1.0);
}

TEST(Delay, WaitsItsTimeAndRunsBackgroundWork) {
    port_init();
    tn_test_interrupted = false;
    ran.clear();
    std::thread([] {
        k_sleep(K_MSEC(10));
        background_callback_add(&cb_a, record, name_a);
    }).detach();
    // 60 ms is 1966.08 kernel ticks at 32768 a second; the one tick less allows for rounding.
    EXPECT_GE(ticks_taken([] { qx_hal_delay_ms(60); }), ms_to_ticks(60) - 1);
    EXPECT_EQ(ran, "a");
}

TEST(Delay, NeverEndsShortOfItsLength) {
    port_init();
    // These are not whole raw ticks: 1 ms is 1.024 of them and 27 ms is 27.648, so rounding down
    // would end early. Board nanoseconds show a shortfall smaller than a kernel tick.
    for (uint32_t ms : {1u, 3u, 10u, 27u}) {
        int64_t start = tn_sim_board_ns();
        qx_hal_delay_ms(ms);
        EXPECT_GE(tn_sim_board_ns() - start, int64_t{ms} * 1'000'000) << ms;
    }
}

TEST(Delay, ReturnsEarlyWhenAnExceptionBecomesPending) {
    port_init();
    tn_test_interrupted = false;
    std::thread([] {
        k_sleep(K_MSEC(20));
        // Set before the wake: a delay woken first could find no exception and go back to sleep.
        tn_test_interrupted = true;
        port_wake_main_task();
    }).detach();
    // It ends because the exception became pending, not before: the flag is
    // set when it returns (a lower time bound would race the thread's start).
    int64_t took = ticks_taken([] { qx_hal_delay_ms(5000); });
    EXPECT_TRUE(tn_test_interrupted);
    EXPECT_LT(took, ms_to_ticks(4000));
    EXPECT_EQ(ticks_taken([] { qx_hal_delay_ms(5000); }) < ms_to_ticks(4000), true);
    tn_test_interrupted = false;
}

TEST(Lock, TryTakesOnceAndAcquireWaitsRunningBackgroundWork) {
    // Static, because the detached thread refers to them and may still be running when the test
    // returns.
    static supervisor_lock_t lock = 0;
    static std::atomic<bool> releasing{false};
    EXPECT_TRUE(supervisor_try_lock(&lock));
    EXPECT_FALSE(supervisor_try_lock(&lock));
    std::thread([] {
        k_sleep(K_MSEC(20));
        // Set before the release: if the acquire returned without waiting for it, the flag could
        // still be false.
        releasing = true;
        supervisor_release_lock(&lock);
    }).detach();
    supervisor_acquire_lock(&lock);
    EXPECT_TRUE(releasing);
    EXPECT_EQ(lock, 1);
    supervisor_release_lock(&lock);
    EXPECT_EQ(lock, 0);
}

}  // namespace
