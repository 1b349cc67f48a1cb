// The PWM register block's sequence player through the register bus: the
// edges of each compare word on the routed pad, the end-of-sequence event
// only once the last period is over, and the counts that do not fit their
// registers recorded as violations (the count keeps its low 15 bits).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/board/chip/pwm.h"
#include "sim/board/pads/pads.h"
#include "tests/unit/rtos/test_util.h"
#include "tn_hw_regs.h"
#include "zephyr/device.h"
#include "zephyr/drivers/pinctrl.h"
#include "zephyr/rtos_errno.h"

namespace {

constexpr uint32_t pwm2_base = 0x40022000;
constexpr int pad = 12;
const device* const pwm2 = DEVICE_DT_GET(pwm2);

void reg(uint32_t offset, uint32_t value) {
    tn_hw_reg_write(pwm2_base + offset, value);
}

// Plays `words` with the counter top at `top`; the transitions seen on the pad.
std::vector<tn_pad_transition> play(std::vector<uint16_t>& words, uint32_t cnt, uint32_t top = 20) {
    pinctrl_soc_pin_t word = NRF_FUN_PWM_OUT0 << NRF_FUN_POS | pad;
    EXPECT_EQ(pinctrl_configure_pins(&word, 1, pwm2_base), 0);
    tn_pads_trace_start({pad});
    reg(TN_HW_PWM_PRESCALER, 0);
    reg(TN_HW_PWM_COUNTERTOP, top);
    reg(TN_HW_PWM_SEQ0_PTR, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(words.data())));
    reg(TN_HW_PWM_SEQ0_CNT, cnt);
    reg(TN_HW_PWM_ENABLE, 1);
    reg(TN_HW_PWM_EVENTS_SEQEND0, 0);
    reg(TN_HW_PWM_TASKS_SEQSTART0, 1);
    EXPECT_TRUE(eventually([] { return tn_hw_reg_read(pwm2_base + TN_HW_PWM_EVENTS_SEQEND0) == 1; }));
    reg(TN_HW_PWM_ENABLE, 0);
    tn_pads_trace_stop();
    return tn_pads_trace();
}

class PwmSequence : public ::testing::Test {
protected:
    void SetUp() override {
        int err = device_init(pwm2);
        ASSERT_TRUE(err == 0 || err == -ZEPHYR_EALREADY) << err;
        tn_pwm_violations_clear();
    }
    void TearDown() override {
        device_deinit(pwm2);
        tn_pwm_violations_clear();
    }
};

TEST_F(PwmSequence, EachWordIsOnePeriodHighUntilItsCompareValue) {
    std::vector<uint16_t> words = {0x800C, 0x8005, 0x800C, 0x8000, 0x8000};
    std::vector<tn_pad_transition> t = play(words, 5);
    ASSERT_EQ(t.size(), 6u);
    std::vector<int64_t> rel;
    for (const tn_pad_transition& e : t) {
        rel.push_back(static_cast<int64_t>(e.ns - t[0].ns));
    }
    // Rises every 1250 ns; highs of 12 and 5 counts of 62.5 ns.
    EXPECT_EQ(rel, (std::vector<int64_t>{0, 750, 1250, 1562, 2500, 3250}));
    EXPECT_TRUE(tn_pwm_violations().empty());
}

TEST_F(PwmSequence, CountsThatDoNotFitAreFlagged) {
    struct row {
        uint32_t cnt;
        uint32_t top;
        const char* flagged;
    };
    const row rows[] = {
        {32767, 20, nullptr},
        {32768 + 3, 20, "SEQ[0].CNT 32771"},
        {3, 2, "COUNTERTOP 2"},
        {3, 32768, "COUNTERTOP 32768"},
    };
    for (const row& r : rows) {
        tn_pwm_violations_clear();
        std::vector<uint16_t> words(40000, 0x8005);
        std::vector<tn_pad_transition> t = play(words, r.cnt, r.top);
        std::vector<std::string> v = tn_pwm_violations();
        if (r.flagged == nullptr) {
            EXPECT_TRUE(v.empty()) << r.cnt;
            EXPECT_EQ(t.size(), 2 * size_t{r.cnt}) << r.cnt;
            continue;
        }
        ASSERT_EQ(v.size(), 1u) << r.flagged;
        EXPECT_NE(v[0].find(r.flagged), std::string::npos) << v[0];
    }
    // A wrapped count plays only its low 15 bits' worth of words.
    std::vector<uint16_t> words(40000, 0x8005);
    EXPECT_EQ(play(words, 32768 + 3).size(), 6u);
}

}  // namespace
