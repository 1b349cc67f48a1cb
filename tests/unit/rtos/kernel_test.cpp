// The kernel stand-in as its callers rely on it: interrupt context, waking
// across contexts, queues from interrupts, delayable work, sleeping and the
// clock. Timing checks are lower bounds, or upper bounds seconds wide that
// only a lost wake-up could break.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "sim/rtos/sim_kernel.h"
#include "tests/unit/rtos/test_util.h"
#include "zephyr/kernel.h"

// Stays outside the unnamed namespace because GoogleTest finds PrintTo by argument-dependent
// lookup, next to k_timeout_t; without it a failing Sleep case would print its parameter as raw
// bytes.
void PrintTo(k_timeout_t t, std::ostream* os) {
    *os << t.ticks << " ticks";
}

namespace {

// Shared between the test thread and the expiry handler. It is a global because the handler gets
// no pointer but its timer, and the flag is atomic because the two sides run in different
// contexts.
struct isr_probe {
    k_timer timer;
    k_sem sem;
    std::atomic<bool> ran_in_isr{false};
};

isr_probe probe;

void probe_expiry(k_timer*) {
    // Stored before the give, so a test that has taken the semaphore reads the value this expiry
    // wrote.
    probe.ran_in_isr = k_is_in_isr();
    k_sem_give(&probe.sem);
}

TEST(Kernel, TimerExpiryRunsInInterruptContextAndItsGiveWakesAWaiter) {
    k_sem_init(&probe.sem, 0, 1);
    k_timer_init(&probe.timer, probe_expiry, nullptr);
    k_timer_start(&probe.timer, K_MSEC(20), K_NO_WAIT);
    EXPECT_FALSE(k_is_in_isr());
    EXPECT_EQ(k_sem_take(&probe.sem, K_MSEC(10000)), 0);
    EXPECT_TRUE(probe.ran_in_isr);
    // A one-shot timer fires once; stopping it afterwards is harmless.
    EXPECT_EQ(k_sem_take(&probe.sem, K_MSEC(100)), -ZEPHYR_EAGAIN);
    k_timer_stop(&probe.timer);
    k_timer_stop(&probe.timer);
}

TEST(Kernel, StoppedPeriodicTimerRunsItsStopFunctionOnceAndFiresNoMore) {
    // Static so that the two callbacks can reach the counters without capturing; a lambda with
    // captures would not convert to the plain function pointers k_timer_init takes.
    static std::atomic<int> expiries{0}, stops{0};
    static k_timer timer;
    k_timer_init(&timer, [](k_timer*) { expiries++; }, [](k_timer*) { stops++; });
    k_timer_start(&timer, K_TICKS(32), K_TICKS(32));
    ASSERT_TRUE(eventually([] { return expiries >= 3; }));
    k_timer_stop(&timer);
    k_timer_stop(&timer);
    // Sampled after the stop, so one late expiry is enough to fail the comparison. The 50 ms sleep
    // is about 1638 ticks, or some 51 periods of 32 ticks.
    int seen = expiries;
    k_sleep(K_MSEC(50));
    EXPECT_EQ(expiries, seen);
    EXPECT_EQ(stops, 1);
}

TEST(Kernel, MessageQueuePutFromInterruptNeverBlocksAndFailsWhenFull) {
    static char storage[2];
    static k_msgq q;
    k_msgq_init(&q, storage, 1, sizeof storage);
    std::atomic<bool> done{false};
    // A plain vector is enough: the interrupt fills it before it stores `done`, and the test reads
    // it after seeing `done` true.
    std::vector<int> results;
    tn_sim_isr_post([&] {
        for (char c : {'a', 'b', 'c'}) {
            results.push_back(k_msgq_put(&q, &c, K_NO_WAIT));
        }
        done = true;
    });
    ASSERT_TRUE(eventually([&] { return done.load(); }));
    // Two one-byte slots take 'a' and 'b'; 'c' finds the queue full and is refused at once.
    EXPECT_EQ(results, (std::vector<int>{0, 0, -ZEPHYR_ENOMSG}));
    EXPECT_EQ(k_msgq_num_used_get(&q), 2u);
    char got[2] = {};
    EXPECT_EQ(k_msgq_get(&q, &got[0], K_NO_WAIT), 0);
    EXPECT_EQ(k_msgq_get(&q, &got[1], K_NO_WAIT), 0);
    EXPECT_EQ(std::string(got, 2), "ab");
    EXPECT_EQ(k_msgq_get(&q, &got[0], K_NO_WAIT), -ZEPHYR_ENOMSG);
    // The same empty queue answers differently once a wait is allowed: -ENOMSG when the caller
    // would not wait, -EAGAIN when the wait ran out.
    EXPECT_EQ(k_msgq_get(&q, &got[0], K_MSEC(5)), -ZEPHYR_EAGAIN);
}

TEST(Kernel, MessageQueuePurgeEmptiesItAndReleasesAWaitingSender) {
    static char storage[1];
    static k_msgq q;
    k_msgq_init(&q, storage, 1, 1);
    char c = 'x';
    ASSERT_EQ(k_msgq_put(&q, &c, K_NO_WAIT), 0);
    // Starts at 1, which is neither success nor a negative error code, so a result that was never
    // written cannot pass for a real one.
    std::atomic<int> result{1};
    std::thread sender([&] { result = k_msgq_put(&q, &c, K_FOREVER); });
    // Gives the sender time to block on the full queue. If the purge came first, the put would
    // find the slot free and return 0.
    k_sleep(K_MSEC(20));
    k_msgq_purge(&q);
    sender.join();
    EXPECT_EQ(result, -ZEPHYR_ENOMSG);
    EXPECT_EQ(k_msgq_num_used_get(&q), 0u);
}

enum class setter { interrupt, thread };

void PrintTo(setter s, std::ostream* os) {
    *os << (s == setter::interrupt ? "interrupt" : "thread");
}

class EventWait : public ::testing::TestWithParam<setter> {};

TEST_P(EventWait, SetFromAnyContextEndsAWaitBegunEarlier) {
    static k_event ev;
    k_event_init(&ev);
    std::atomic<bool> waiting{false};
    std::atomic<uint32_t> got{0};
    std::thread waiter([&] {
        waiting = true;
        // The reset argument clears the flags on entry, so a set that came before this call would
        // be lost and the wait would end after ten seconds with 0. `waiting` only shows that the
        // thread has started, hence the further sleep before the set.
        got = k_event_wait(&ev, 1, true, K_MSEC(10000));
    });
    ASSERT_TRUE(eventually([&] { return waiting.load(); }));
    k_sleep(K_MSEC(20));
    if (GetParam() == setter::interrupt) {
        tn_sim_isr_post([] { k_event_set(&ev, 1); });
    } else {
        k_event_set(&ev, 1);
    }
    waiter.join();
    EXPECT_EQ(got, 1u);
}

INSTANTIATE_TEST_SUITE_P(Kernel, EventWait, ::testing::Values(setter::interrupt, setter::thread),
                         [](const auto& info) { return info.param == setter::interrupt ? "FromIsr" : "FromThread"; });

TEST(Kernel, EventWaitWithResetIgnoresFlagsSetBeforeIt) {
    static k_event ev;
    k_event_init(&ev);
    k_event_set(&ev, 1);
    // Without a reset, the flag that is already set satisfies the wait at once, and it stays set
    // for the next call to clear.
    EXPECT_EQ(k_event_wait(&ev, 1, false, K_NO_WAIT), 1u);
    EXPECT_EQ(k_event_wait(&ev, 1, true, K_MSEC(20)), 0u);
}

TEST(Kernel, SemaphoreLimitTakeWithoutWaitAndReset) {
    static k_sem sem;
    // An initial count of 2 is above the limit of 1, so initialisation itself refuses.
    EXPECT_EQ(k_sem_init(&sem, 2, 1), -ZEPHYR_EINVAL);
    ASSERT_EQ(k_sem_init(&sem, 0, 1), 0);
    k_sem_give(&sem);
    k_sem_give(&sem);  // at the limit: no further count
    EXPECT_EQ(k_sem_take(&sem, K_NO_WAIT), 0);
    EXPECT_EQ(k_sem_take(&sem, K_NO_WAIT), -ZEPHYR_EBUSY);
    std::atomic<int> result{1};
    // The count is 0 again after the two takes above, so this thread blocks; the reset must end
    // even an endless wait, with -EAGAIN and not with a successful take.
    std::thread waiter([&] { result = k_sem_take(&sem, K_FOREVER); });
    k_sleep(K_MSEC(20));
    k_sem_reset(&sem);
    waiter.join();
    EXPECT_EQ(result, -ZEPHYR_EAGAIN);
}

TEST(Kernel, MutexIsRecursiveForItsOwnerAndAnyThreadMayOwnIt) {
    static k_mutex m;
    k_mutex_init(&m);
    EXPECT_EQ(k_mutex_unlock(&m), -ZEPHYR_EINVAL);
    ASSERT_EQ(k_mutex_lock(&m, K_FOREVER), 0);
    ASSERT_EQ(k_mutex_lock(&m, K_FOREVER), 0);
    std::atomic<int> other_lock{1}, other_unlock{1}, after{1};
    // Ownership belongs to a thread, so a second one is needed to tell "not the owner" (-EPERM)
    // from "not locked" (-EINVAL, seen above). Joining at once keeps the order of steps fixed.
    std::thread([&] {
        other_unlock = k_mutex_unlock(&m);
        other_lock = k_mutex_lock(&m, K_NO_WAIT);
    }).join();
    EXPECT_EQ(other_unlock, -ZEPHYR_EPERM);
    EXPECT_EQ(other_lock, -ZEPHYR_EBUSY);
    // Two locks need two unlocks. If the second did not release the mutex, the K_FOREVER lock in
    // the next thread would hang.
    EXPECT_EQ(k_mutex_unlock(&m), 0);
    EXPECT_EQ(k_mutex_unlock(&m), 0);
    std::thread([&] {
        after = k_mutex_lock(&m, K_FOREVER);
        k_mutex_unlock(&m);
    }).join();
    EXPECT_EQ(after, 0);
}

// Written by the work handler and polled by the tests, hence the atomics.
struct work_probe {
    k_work_delayable work;
    std::atomic<int> runs{0};
    std::atomic<int64_t> ran_at{0};
};

work_probe wp;

void count_work(k_work* w) {
    EXPECT_EQ(k_work_delayable_from_work(w), &wp.work);
    EXPECT_FALSE(k_is_in_isr());
    // The time is stored before the count goes up, so a test that sees the new count reads the
    // time of that same run.
    wp.ran_at = k_uptime_ticks();
    wp.runs++;
}

TEST(Kernel, RescheduleReplacesAPendingDeadlineBothWays) {
    k_work_init_delayable(&wp.work, count_work);
    // Earlier: a run due in a minute is pulled in.
    k_work_reschedule(&wp.work, K_MSEC(60000));
    // The wait below gives up after ten seconds, so it fails if the one-minute deadline is still
    // the one in force.
    k_work_reschedule(&wp.work, K_MSEC(10));
    ASSERT_TRUE(eventually([] { return wp.runs == 1; }));
    // Later: a run due soon is pushed out, and runs once.
    int64_t start = k_uptime_ticks();
    k_work_reschedule(&wp.work, K_MSEC(10));
    k_work_reschedule(&wp.work, K_MSEC(200));
    ASSERT_TRUE(eventually([] { return wp.runs == 2; }));
    // `start` is read before rescheduling, so the bound holds however late the work runs. It is
    // 6553 ticks, while a run at the replaced 10 ms deadline would come after about 328.
    EXPECT_GE(wp.ran_at - start, ms_to_ticks(200));
    k_sleep(K_MSEC(50));
    EXPECT_EQ(wp.runs, 2);
}

TEST(Kernel, CancelledWorkDoesNotRun) {
    k_work_init_delayable(&wp.work, count_work);
    k_work_reschedule(&wp.work, K_MSEC(30));
    EXPECT_EQ(k_work_cancel_delayable(&wp.work), 0);
    // Well past the 30 ms deadline, so work that survived the cancel would have run by now.
    k_sleep(K_MSEC(100));
    EXPECT_EQ(wp.runs, 0);
}

class Sleep : public ::testing::TestWithParam<k_timeout_t> {};

TEST_P(Sleep, BlocksAtLeastItsTime) {
    k_timeout_t t = GetParam();
    EXPECT_GE(ticks_taken([&] { k_sleep(t); }), t.ticks);
}

// Test names are built from ticks and must be unique: 1, 33 (1 ms), 820 (25 ms, 819.2 rounded up)
// and 3000.
INSTANTIATE_TEST_SUITE_P(Kernel, Sleep, ::testing::Values(K_TICKS(1), K_MSEC(1), K_MSEC(25), K_TICKS(3000)),
                         [](const auto& info) { return std::to_string(info.param.ticks) + "Ticks"; });

TEST(Kernel, AbsoluteTimeoutsAndTimePoints) {
    int64_t now = k_uptime_ticks();
    int64_t deadline = now + ms_to_ticks(30);
    EXPECT_GE(ticks_taken([&] { k_sleep(K_TIMEOUT_ABS_TICKS(deadline)); }) + now, deadline);
    EXPECT_GE(k_uptime_ticks(), deadline);
    // A deadline already passed does not block.
    k_sleep(K_TIMEOUT_ABS_TICKS(0));
    k_timepoint_t soon = sys_timepoint_calc(K_MSEC(10));
    k_timepoint_t later = sys_timepoint_calc(K_MSEC(20));
    k_timepoint_t never = sys_timepoint_calc(K_FOREVER);
    EXPECT_LT(sys_timepoint_cmp(soon, later), 0);
    // "Never" must sort after even the largest finite absolute time, or an endless wait could be
    // taken for one that ends.
    EXPECT_GT(sys_timepoint_cmp(never, sys_timepoint_calc(K_TIMEOUT_ABS_TICKS(K_TIMEOUT_ABS_MAX))), 0);
    EXPECT_EQ(sys_timepoint_cmp(never, never), 0);
    EXPECT_TRUE(K_TIMEOUT_EQ(sys_timepoint_timeout(never), K_FOREVER));
    EXPECT_TRUE(K_TIMEOUT_EQ(sys_timepoint_timeout(sys_timepoint_calc(K_NO_WAIT)), K_NO_WAIT));
}

TEST(Kernel, MillisecondTimeoutsRoundUp) {
    // One millisecond is 32.768 ticks at 32768 ticks a second. Rounding down to 32 would let a
    // wait end early; a whole second needs no rounding, and a negative time becomes 0.
    EXPECT_EQ(K_MSEC(1).ticks, 33);
    EXPECT_EQ(K_MSEC(1000).ticks, 32768);
    EXPECT_EQ(K_MSEC(-5).ticks, 0);
}

TEST(Kernel, UptimeIsMonotonicAcrossThreadsAndPasses32Bits) {
    static_assert(sizeof(k_uptime_ticks()) == 8);
    std::vector<std::thread> readers;
    std::atomic<bool> backwards{false};
    for (int i = 0; i < 4; i++) {
        // Each reader checks the clock against its own last reading, so no ordering between
        // threads is assumed.
        readers.emplace_back([&] {
            int64_t last = k_uptime_ticks();
            for (int n = 0; n < 20000; n++) {
                int64_t now = k_uptime_ticks();
                if (now < last) {
                    backwards = true;
                }
                last = now;
            }
        });
    }
    for (std::thread& t : readers) {
        t.join();
    }
    EXPECT_FALSE(backwards);
    // Speeding the board clock up must neither step it back nor wrap it at 32 bits.
    int64_t before = k_uptime_ticks();
    // At two million times normal speed the clock gains about 6.5e10 ticks per host second, so it
    // passes 2^33 in roughly 0.13 s.
    tn_sim_time_scale_set(2e6);
    ASSERT_TRUE(eventually([] { return k_uptime_ticks() > (int64_t{1} << 33); }));
    // The scale is shared by the whole process, so it goes back to 1 before other tests rely on
    // the clock.
    tn_sim_time_scale_set(1.0);
    EXPECT_GE(k_uptime_ticks(), before);
}

TEST(Kernel, BusyWaitSpinsAtLeastItsTime) {
    // 20000 microseconds are 655.36 ticks, which ms_to_ticks cuts to 655; one more tick is allowed
    // for, giving a bound of 654.
    EXPECT_GE(ticks_taken([] { k_busy_wait(20000); }), ms_to_ticks(20) - 1);
}

TEST(Kernel, ScaledClockShortensHostWaits) {
    tn_sim_time_scale_set(20.0);
    auto start = std::chrono::steady_clock::now();
    int64_t took = ticks_taken([] { k_sleep(K_MSEC(1000)); });
    double host = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    tn_sim_time_scale_set(1.0);
    EXPECT_GE(took, ms_to_ticks(1000));
    // At scale 20 a board second should last about 50 ms of host time. A sleep that ignored the
    // scale would take a full second and fail.
    EXPECT_LT(host, 0.9);
}

}  // namespace
