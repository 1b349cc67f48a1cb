// AnalogIn's and PWMOut's port layer on the broker and the simulated
// drivers: what each failure raises or reports, and that every failure
// after a claim gives the claim back (the pin is free, the channel unset).
#include <gtest/gtest.h>

#include "ports/zephyr-tn/internal-modules/iobroker.h"
#include "py/runtime.h"
#include "shared-bindings/analogio/AnalogIn.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/pwmio/PWMOut.h"
#include "sim/board/chip/pwm.h"
#include "sim/rtos/sim_adc.h"
#include "sim/rtos/sim_pwm.h"
#include "tests/unit/support/raised.h"
#include "tests/unit/support/test_state.h"
#include "zephyr/rtos_errno.h"

namespace {

const device* const adc = DEVICE_DT_GET(adc);

class PortLayer : public ::testing::Test {
protected:
    void SetUp() override {
        // The failures are raised as interpreter exceptions, so the interpreter must be running,
        // on memory that is the fixture's own and lasts until TearDown stops it.
        test_interp_start(heap, sizeof heap, pystack, sizeof pystack);
    }
    void TearDown() override {
        // Clears errors that a test left armed, for instance after a failed assertion, before the
        // next test meets them.
        tn_sim_adc_fail(tn_sim_adc_call::channel_setup, 0, 0);
        tn_sim_adc_fail(tn_sim_adc_call::read, 0, 0);
        tn_sim_pwm_fail(tn_sim_pwm_call::set_cycles, 0, 0);
        tn_sim_pwm_fail(tn_sim_pwm_call::get_cycles_per_sec, 0, 0);
        test_state_stop();
    }
    alignas(16) uint8_t heap[32 * 1024];
    alignas(16) uint8_t pystack[4 * 1024];
};

bool any_channel_set_up() {
    for (int n = 0; n < 8; n++) {
        // Asks the simulated driver, not the broker, so it shows a channel left set up even when
        // its claim is gone.
        if (tn_sim_adc_channel_state(n).set_up) {
            return true;
        }
    }
    return false;
}

// A null type in the result means that nothing was raised.
raised_t construct_analogin(analogio_analogin_obj_t* a, const mcu_pin_obj_t* pin) {
    return catch_raise([&] { common_hal_analogio_analogin_construct(a, pin); });
}

TEST_F(PortLayer, ANinthAnalogChannelIsRefused) {
    // Eight channels held by claims on other pins: the SAADC has none left.
    const mcu_pin_obj_t* holders[] = {&pin_P0_06, &pin_P0_07, &pin_P0_08, &pin_P0_10,
                                      &pin_P0_11, &pin_P0_12, &pin_P0_13, &pin_P0_14};
    for (uint8_t ch = 0; ch < 8; ch++) {
        // These claims are made in the broker alone, with no channel set up in the driver, so the
        // failure that follows comes from the claims.
        ASSERT_EQ(iobroker_analog_claim_add(holders[ch]->package_pin, adc, ch), 0);
    }
    analogio_analogin_obj_t a{};
    raised_t r = construct_analogin(&a, &pin_P0_02);
    EXPECT_EQ(r.type, &qx_type_OSError);
    EXPECT_EQ(r.message, "[Errno 12] ENOMEM");
    EXPECT_FALSE(iobroker_pin_in_use(pin_P0_02.package_pin));
    for (uint8_t ch = 0; ch < 8; ch++) {
        uint16_t pad = 0;
        // Each of the eight claims must still be there to remove: the failed construction took
        // none away.
        EXPECT_TRUE(iobroker_analog_claim_remove(adc, ch, &pad));
    }
}

TEST_F(PortLayer, AnalogInFailuresGiveTheChannelBack) {
    struct failure {
        tn_sim_adc_call call;
        int code, times;
        const char* message;
    };
    // The counts follow the retries. A refused pair or resolution moves on to the next, so it
    // takes 4 refusals of set-up or 5 of reading to fail; another error, such as EIO or a
    // time-out, raises at the first.
    const failure cases[] = {
        {tn_sim_adc_call::channel_setup, -ZEPHYR_EIO, 1, "[Errno 5] Input/output error"},
        {tn_sim_adc_call::channel_setup, -ZEPHYR_EINVAL, 4, "[Errno 22] Invalid argument"},  // every pair refused
        {tn_sim_adc_call::read, -ZEPHYR_ENOTSUP, 5, "134"},        // every resolution refused
        {tn_sim_adc_call::read, -ZEPHYR_ETIMEDOUT, 1, "[Errno 116] ETIMEDOUT"},
    };
    for (const failure& f : cases) {
        SCOPED_TRACE(f.message);
        tn_sim_adc_fail(f.call, f.code, f.times);
        analogio_analogin_obj_t a{};
        raised_t r = construct_analogin(&a, &pin_P0_02);
        EXPECT_EQ(r.type, &qx_type_OSError);
        EXPECT_EQ(r.message, f.message);
        // Both halves of the claim are checked: the pin in the broker, the channel in the driver.
        EXPECT_FALSE(iobroker_pin_in_use(pin_P0_02.package_pin));
        EXPECT_FALSE(any_channel_set_up());
        tn_sim_adc_fail(f.call, 0, 0);
    }
}

TEST_F(PortLayer, AnalogInSettlesOnTheFirstAcceptedSettings) {
    // Resolutions are tried from the top, so two refusals leave 12 bits; set-up is not made to
    // fail, so the first pair is kept.
    tn_sim_adc_fail(tn_sim_adc_call::read, -ZEPHYR_EINVAL, 2);  // 16 and 14 bits refused
    analogio_analogin_obj_t a{};
    ASSERT_EQ(construct_analogin(&a, &pin_P0_28).type, nullptr);
    EXPECT_EQ(a.resolution, 12);
    tn_sim_adc_channel ch = tn_sim_adc_channel_state(a.channel_id);
    EXPECT_EQ(ch.cfg.reference, ADC_REF_VDD_1);
    EXPECT_EQ(ch.cfg.gain, ADC_GAIN_1);
    EXPECT_EQ(ch.cfg.input_positive, 4);  // P0.28 is AIN4
    common_hal_analogio_analogin_deinit(&a);
    EXPECT_TRUE(common_hal_analogio_analogin_deinited(&a));
    EXPECT_FALSE(iobroker_pin_in_use(pin_P0_28.package_pin));
    EXPECT_FALSE(any_channel_set_up());
}

bool pwm_idle() {
    for (int i = 0; i < tn_pwm_instance_count; i++) {
        for (int n = 0; n < tn_pwm_channel_count; n++) {
            if (tn_pwm_channel(i, n).loaded) {
                return false;
            }
        }
    }
    return true;
}

TEST_F(PortLayer, PwmOutResultsAndClaimsGivenBack) {
    struct result_case {
        tn_sim_pwm_call call;
        int code;
        uint32_t frequency;
        pwmout_result_t result;
    };
    // The clock runs at 16 MHz: 8000001 Hz leaves less than 2 whole cycles in a period, and
    // 8000000 Hz exactly 2. The rows at 500 Hz have a valid frequency, so their result depends on
    // the injected error.
    const result_case cases[] = {
        {tn_sim_pwm_call::set_cycles, 0, 0, PWMOUT_INVALID_FREQUENCY},
        {tn_sim_pwm_call::set_cycles, 0, 8000001, PWMOUT_INVALID_FREQUENCY},  // under 2 cycles
        {tn_sim_pwm_call::set_cycles, 0, 8000000, PWMOUT_INVALID_FREQUENCY},  // the counter refuses 2
        {tn_sim_pwm_call::get_cycles_per_sec, -ZEPHYR_EIO, 500, PWMOUT_INVALID_FREQUENCY},
        {tn_sim_pwm_call::set_cycles, -ZEPHYR_EIO, 500, PWMOUT_INVALID_FREQUENCY},
        {tn_sim_pwm_call::set_cycles, 0, 500, PWMOUT_OK},
    };
    for (const result_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequency << " Hz, code " << c.code);
        // Code 0 injects no error, so those rows fail or succeed on their frequency alone.
        tn_sim_pwm_fail(c.call, c.code, 1);
        pwmio_pwmout_obj_t p{};
        EXPECT_EQ(common_hal_pwmio_pwmout_construct(&p, &pin_P1_08, 1000, c.frequency, false), c.result);
        EXPECT_EQ(common_hal_pwmio_pwmout_deinited(&p), c.result != PWMOUT_OK);
        EXPECT_EQ(iobroker_pin_in_use(pin_P1_08.package_pin), c.result == PWMOUT_OK);
        // Also called on an object whose construction failed, where the pin must simply stay free.
        common_hal_pwmio_pwmout_deinit(&p);
        EXPECT_FALSE(iobroker_pin_in_use(pin_P1_08.package_pin));
        EXPECT_TRUE(pwm_idle());
        tn_sim_pwm_fail(c.call, 0, 0);
    }
}

TEST_F(PortLayer, AFailedFrequencyChangeKeepsTheOldPeriod) {
    pwmio_pwmout_obj_t p{};
    ASSERT_EQ(common_hal_pwmio_pwmout_construct(&p, &pin_P1_08, 32768, 1000, true), PWMOUT_OK);
    raised_t r = catch_raise([&] { common_hal_pwmio_pwmout_set_frequency(&p, 8000000); });
    EXPECT_EQ(r.type, &qx_type_ValueError);
    EXPECT_EQ(r.message, "Invalid frequency");
    EXPECT_EQ(common_hal_pwmio_pwmout_get_frequency(&p), 1000u);
    // 16000000 / 1000 cycles, still the period from before the refused change.
    EXPECT_EQ(p.period_cycles, 16000u);
    tn_sim_pwm_fail(tn_sim_pwm_call::get_cycles_per_sec, -ZEPHYR_EIO, -1);
    // The frequency is worked out from the clock rate and the period at each call, so without the
    // rate it gives 0 and raises nothing.
    EXPECT_EQ(common_hal_pwmio_pwmout_get_frequency(&p), 0u);  // the clock cannot be asked
    tn_sim_pwm_fail(tn_sim_pwm_call::get_cycles_per_sec, 0, 0);
    common_hal_pwmio_pwmout_deinit(&p);
    EXPECT_TRUE(pwm_idle());
}

}  // namespace
