// The PWM driver and model as a recorder on the routed pad sees them: the
// waveform's period and high time for the cycles loaded, the counter's
// limits and prescaler, the period shared by a controller's channels, pins
// moved by pin control, and the error-injection knob.
#include <gtest/gtest.h>

#include "sim/board/chip/pwm.h"
#include "sim/board/pads/pads.h"
#include "sim/board/parts/pwm_recorder.h"
#include "sim/rtos/sim_pwm.h"
#include "tests/unit/rtos/test_util.h"
#include "zephyr/device.h"
#include "zephyr/drivers/pinctrl.h"
#include "zephyr/drivers/pwm.h"
#include "zephyr/rtos_errno.h"

namespace {

constexpr uint32_t pwm3_reg = 0x4002D000;
const device* const pwm3 = DEVICE_DT_GET(pwm3);

// Nanoseconds of `cycles` of the 16 MHz clock.
double ns_of(uint32_t cycles) {
    return cycles * 62.5;
}

void route(int channel, int pad) {
    pinctrl_soc_pin_t word = (NRF_FUN_PWM_OUT0 + channel) << NRF_FUN_POS | (pad & NRF_PIN_MSK);
    ASSERT_EQ(pinctrl_configure_pins(&word, 1, pwm3_reg), 0);
}

// Waits until the recorder has seen `periods` equal periods in a row.
tn_pwm_measurement settled(int pad, uint64_t periods = 3) {
    tn_pwm_measurement m{};
    bool ok = eventually([&] {
        tn_pwm_sync();
        tn_pwm_recorder_measure(pad, &m);
        return m.stable >= periods;
    });
    EXPECT_TRUE(ok) << "pad " << pad << " never settled";
    return m;
}

class Pwm : public ::testing::Test {
protected:
    void SetUp() override {
        tn_pwm_recorder_reset();
        device_deinit(pwm3);
        ASSERT_EQ(device_init(pwm3), 0);
        tn_sim_pwm_fail(tn_sim_pwm_call::set_cycles, 0, 0);
        tn_sim_pwm_fail(tn_sim_pwm_call::get_cycles_per_sec, 0, 0);
    }
    void TearDown() override {
        tn_pwm_recorder_reset();
        device_deinit(pwm3);
    }
};

TEST_F(Pwm, WaveformsAsRecorded) {
    struct wave {
        uint32_t period, pulse;
        pwm_flags_t flags;
        uint32_t hw_period, hw_high;  // what the counter makes, in cycles
    };
    const wave cases[] = {
        {16000, 4000, PWM_POLARITY_NORMAL, 16000, 4000},      // 1 kHz, a quarter
        {32000, 16000, PWM_POLARITY_NORMAL, 32000, 16000},    // 500 Hz, half
        {1000, 1, PWM_POLARITY_NORMAL, 1000, 1},              // 16 kHz, one cycle
        {1000, 250, PWM_POLARITY_INVERTED, 1000, 750},        // inverted: high for the rest
        {100002, 50001, PWM_POLARITY_NORMAL, 100000, 50000},  // prescaler 4: low bits dropped
    };
    for (const wave& w : cases) {
        SCOPED_TRACE(testing::Message() << "period " << w.period << " pulse " << w.pulse);
        device_deinit(pwm3);
        ASSERT_EQ(device_init(pwm3), 0);
        route(0, 13);
        tn_pwm_recorder_attach(13);
        ASSERT_EQ(pwm_set_cycles(pwm3, 0, w.period, w.pulse, w.flags), 0);
        tn_pwm_measurement m = settled(13);
        EXPECT_NEAR(static_cast<double>(m.period_ns), ns_of(w.hw_period), 1);
        EXPECT_NEAR(static_cast<double>(m.pulse_ns), ns_of(w.hw_high), 1);
        EXPECT_EQ(tn_pwm_hw_period(3), w.hw_period);
        tn_pwm_channel_load load = tn_pwm_channel(3, 0);
        EXPECT_EQ(load.period, w.period);
        EXPECT_EQ(load.pulse, w.pulse);
    }
}

TEST_F(Pwm, NoPulseAndFullPulseAreLevels) {
    route(1, 14);
    tn_pwm_recorder_attach(14);
    ASSERT_EQ(pwm_set_cycles(pwm3, 1, 16000, 16000, 0), 0);
    tn_pwm_sync();
    EXPECT_TRUE(tn_pads_level(14));
    ASSERT_EQ(pwm_set_cycles(pwm3, 1, 16000, 0, 0), 0);
    EXPECT_TRUE(eventually([] {
        tn_pwm_sync();
        return !tn_pads_level(14);
    }));
    tn_pwm_measurement m{};
    tn_pwm_recorder_measure(14, &m);
    EXPECT_EQ(m.periods, 0u);
}

TEST_F(Pwm, CounterLimits) {
    struct limit {
        uint32_t period;
        int result;
    };
    const limit cases[] = {
        {2, -ZEPHYR_EINVAL},            // below the counter's 3 counts
        {3, 0},                         // the fastest
        {32767, 0},                     // the largest count without a prescaler
        {32767u << 7, 0},               // the slowest
        {(32767u << 7) + 128, -ZEPHYR_EINVAL},
        {0xFFFFFFFF, -ZEPHYR_EINVAL},
    };
    for (const limit& c : cases) {
        EXPECT_EQ(pwm_set_cycles(pwm3, 0, c.period, 0, 0), c.result) << c.period;
    }
    EXPECT_EQ(pwm_set_cycles(pwm3, 4, 1000, 0, 0), -ZEPHYR_EINVAL);  // four channels
}

TEST_F(Pwm, ChannelsShareOnePeriod) {
    route(0, 13);
    route(1, 14);
    tn_pwm_recorder_attach(13);
    tn_pwm_recorder_attach(14);
    ASSERT_EQ(pwm_set_cycles(pwm3, 0, 16000, 8000, 0), 0);
    EXPECT_EQ(pwm_set_cycles(pwm3, 1, 8000, 2000, 0), -ZEPHYR_EINVAL);  // channel 0 is toggling
    ASSERT_EQ(pwm_set_cycles(pwm3, 1, 16000, 4000, 0), 0);
    tn_pwm_measurement a = settled(13);
    tn_pwm_measurement b = settled(14);
    EXPECT_EQ(a.period_ns, b.period_ns);
    EXPECT_NEAR(static_cast<double>(b.pulse_ns), ns_of(4000), 1);
    // Once channel 0 holds a level, channel 1 may take another period.
    ASSERT_EQ(pwm_set_cycles(pwm3, 0, 16000, 0, 0), 0);
    EXPECT_EQ(pwm_set_cycles(pwm3, 1, 8000, 2000, 0), 0);
}

// A new pulse at the same period keeps the counter running.
TEST_F(Pwm, ANewPulseKeepsThePeriodsInStep) {
    route(0, 13);
    tn_pwm_recorder_attach(13);
    ASSERT_EQ(pwm_set_cycles(pwm3, 0, 16000, 4000, 0), 0);
    settled(13);
    ASSERT_EQ(pwm_set_cycles(pwm3, 0, 16000, 12000, 0), 0);
    settled(13);
    std::vector<tn_pwm_edge> log = tn_pwm_recorder_log(13);
    ASSERT_GE(log.size(), 4u);
    uint64_t first_rise = 0;
    for (const tn_pwm_edge& e : log) {
        if (e.level) {
            first_rise = first_rise == 0 ? e.ns : first_rise;
            // Every rise lies a whole number of periods after the first.
            EXPECT_LE((e.ns - first_rise + 1) % 1000000, 2u) << e.ns;
        }
    }
}

TEST_F(Pwm, ARoutedAwayPadIsLeftAlone) {
    route(0, 13);
    ASSERT_EQ(pwm_set_cycles(pwm3, 0, 16000, 16000, 0), 0);
    tn_pwm_sync();
    EXPECT_TRUE(tn_pads_level(13));
    pinctrl_soc_pin_t off = NRF_FUN_PWM_OUT0 << NRF_FUN_POS | NRF_PIN_DISCONNECTED;
    ASSERT_EQ(pinctrl_configure_pins(&off, 1, pwm3_reg), 0);
    tn_pads_set_chip(13, tn_drive::low);  // the GPIO takes it over
    ASSERT_EQ(pwm_set_cycles(pwm3, 0, 16000, 16000, 0), 0);
    tn_pwm_sync();
    EXPECT_FALSE(tn_pads_level(13));
    tn_pads_set_chip(13, tn_drive::none);
}

TEST_F(Pwm, StopLetsGoOfThePads) {
    route(0, 13);
    ASSERT_EQ(pwm_set_cycles(pwm3, 0, 16000, 16000, 0), 0);
    tn_pwm_sync();
    EXPECT_EQ(tn_pads_chip_drive(13), tn_drive::high);
    ASSERT_EQ(device_deinit(pwm3), 0);
    EXPECT_EQ(tn_pads_chip_drive(13), tn_drive::none);
    EXPECT_EQ(pwm_set_cycles(pwm3, 0, 16000, 0, 0), -ZEPHYR_EINVAL);  // stopped
}

TEST_F(Pwm, InjectedErrors) {
    uint64_t cycles = 0;
    ASSERT_EQ(pwm_get_cycles_per_sec(pwm3, 0, &cycles), 0);
    EXPECT_EQ(cycles, 16000000u);
    tn_sim_pwm_fail(tn_sim_pwm_call::get_cycles_per_sec, -ZEPHYR_EIO, 1);
    EXPECT_EQ(pwm_get_cycles_per_sec(pwm3, 0, &cycles), -ZEPHYR_EIO);
    EXPECT_EQ(pwm_get_cycles_per_sec(pwm3, 0, &cycles), 0);
    tn_sim_pwm_fail(tn_sim_pwm_call::set_cycles, -ZEPHYR_EBUSY, -1);
    EXPECT_EQ(pwm_set_cycles(pwm3, 0, 1000, 0, 0), -ZEPHYR_EBUSY);
    EXPECT_EQ(pwm_set_cycles(pwm3, 0, 1000, 0, 0), -ZEPHYR_EBUSY);
    tn_sim_pwm_fail(tn_sim_pwm_call::set_cycles, 0, 0);
    EXPECT_EQ(pwm_set_cycles(pwm3, 0, 1000, 0, 0), 0);
    EXPECT_EQ(pwm_set_cycles(nullptr, 0, 1000, 0, 0), -ZEPHYR_ENOSYS);
}

}  // namespace
