// The ADC driver over the SAADC model: which (reference, gain) pairs the
// converter can meet, conversions of a pad's voltage against an integer
// oracle (truncated, clipped at both ends), the sequence checks, channels
// given back, the error-injection knob, and the firmware's 16-bit scaling.
#include <gtest/gtest.h>

#include <cmath>

#include "nrfx_saadc.h"
#include "shared-bindings/analogio/AnalogIn.h"
#include "sim/board/chip/saadc.h"
#include "sim/board/pads/pad_volts.h"
#include "sim/board/pads/pads.h"
#include "sim/board/parts/adc_input.h"
#include "sim/rtos/sim_adc.h"
#include "zephyr/device.h"
#include "zephyr/drivers/adc.h"
#include "zephyr/rtos_errno.h"

namespace {

const device* const adc = DEVICE_DT_GET(adc);

// Unset fields stay zero, so the channel is single-ended. The defaults measure against the full
// supply, 3.3 V.
adc_channel_cfg config(uint8_t channel, uint8_t input, adc_reference ref = ADC_REF_VDD_1, adc_gain gain = ADC_GAIN_1) {
    adc_channel_cfg cfg{};
    cfg.gain = gain;
    cfg.reference = ref;
    cfg.acquisition_time = ADC_ACQ_TIME_DEFAULT;
    cfg.channel_id = channel;
    cfg.input_positive = input;
    return cfg;
}

int read_one(uint8_t channel, uint8_t resolution, int16_t* sample) {
    adc_sequence seq{};
    seq.channels = 1u << channel;
    seq.buffer = sample;
    seq.buffer_size = sizeof *sample;
    seq.resolution = resolution;
    return adc_read(adc, &seq);
}

// The converter's code for `volts` against a full scale of `full_uv`.
int64_t oracle(double volts, int bits, int64_t full_uv) {
    // Whole microvolts keep the rest in integers. 1.0 V at 12 bits against 3.3 V is 1000000 * 4096
    // / 3300000 = 1241, the fraction dropped.
    int64_t uv = std::llround(volts * 1e6);
    int64_t top = (int64_t{1} << bits) - 1;
    // Below ground the two's-complement code is negative (truncated toward zero).
    int64_t r = uv * (top + 1) / full_uv;
    // 3.3 V at 12 bits works out as 4096 and is held to 4095; the lowest code is one further from
    // zero, -4096.
    return r > top ? top : r < -(top + 1) ? -(top + 1) : r;
}

class Adc : public ::testing::Test {
protected:
    // The pad sources, channel set-ups and injected errors live in the simulation and outlast a
    // test, so each test starts by clearing them.
    void SetUp() override {
        tn_adc_input_reset();
        nrfx_saadc_channels_deconfig(0xFF);
        tn_sim_adc_fail(tn_sim_adc_call::channel_setup, 0, 0);
        tn_sim_adc_fail(tn_sim_adc_call::read, 0, 0);
        ASSERT_TRUE(device_is_ready(adc));
    }
    void TearDown() override {
        tn_adc_input_reset();
        nrfx_saadc_channels_deconfig(0xFF);
    }
};

TEST_F(Adc, ReferenceAndGainPairs) {
    struct pair {
        adc_reference ref;
        adc_gain gain;
        int result;
        // Full scale in volts is the reference divided by the gain: half of 3.3 V at gain 1/2
        // gives 3.3, and the internal 0.6 V at gain 1/6 gives 3.6. Refused pairs hold an unused 0.
        double full_scale;
    };
    const pair cases[] = {
        {ADC_REF_VDD_1, ADC_GAIN_1, 0, 3.3},        {ADC_REF_VDD_1_2, ADC_GAIN_1_2, 0, 3.3},
        {ADC_REF_VDD_1_3, ADC_GAIN_1_3, 0, 3.3},    {ADC_REF_VDD_1_4, ADC_GAIN_1_4, 0, 3.3},
        {ADC_REF_VDD_1, ADC_GAIN_2, 0, 1.65},       {ADC_REF_INTERNAL, ADC_GAIN_1_6, 0, 3.6},
        {ADC_REF_INTERNAL, ADC_GAIN_4, 0, 0.15},    {ADC_REF_VDD_1, ADC_GAIN_1_8, -ZEPHYR_EINVAL, 0},
        {ADC_REF_VDD_1_4, ADC_GAIN_3, -ZEPHYR_EINVAL, 0}, {ADC_REF_INTERNAL, ADC_GAIN_2_7, -ZEPHYR_EINVAL, 0},
        {ADC_REF_EXTERNAL0, ADC_GAIN_1, -ZEPHYR_EINVAL, 0},
    };
    for (const pair& p : cases) {
        SCOPED_TRACE(testing::Message() << "reference " << p.ref << " gain " << p.gain);
        adc_channel_cfg cfg = config(2, 0, p.ref, p.gain);
        ASSERT_EQ(adc_channel_setup(adc, &cfg), p.result);
        tn_saadc_config hw{};
        if (p.result == 0) {
            ASSERT_TRUE(tn_saadc_configured(2, &hw));
            EXPECT_NEAR(tn_saadc_full_scale(hw), p.full_scale, 1e-9);
        }
        // Unsets channel 2, so the next row's check sees what its own set-up wrote.
        nrfx_saadc_channels_deconfig(1u << 2);
    }
}

TEST_F(Adc, ChannelSetupRefusals) {
    adc_channel_cfg cfg = config(8, 0);
    EXPECT_EQ(adc_channel_setup(adc, &cfg), -ZEPHYR_EINVAL);  // eight channels
    cfg = config(0, 8);
    EXPECT_EQ(adc_channel_setup(adc, &cfg), -ZEPHYR_EINVAL);  // eight inputs
    cfg = config(0, 0);
    cfg.acquisition_time = ADC_ACQ_TIME(ADC_ACQ_TIME_MICROSECONDS, 7);
    EXPECT_EQ(adc_channel_setup(adc, &cfg), -ZEPHYR_EINVAL);
    // 5000 ns is 5 us, a time the converter offers, so the unit is converted; 7 us above is not
    // one.
    cfg.acquisition_time = ADC_ACQ_TIME(ADC_ACQ_TIME_NANOSECONDS, 5000);
    EXPECT_EQ(adc_channel_setup(adc, &cfg), 0);
    // The rest of this configuration was just accepted, so the refusal is due to this field.
    cfg.differential = 1;
    EXPECT_EQ(adc_channel_setup(adc, &cfg), -ZEPHYR_ENOTSUP);
}

TEST_F(Adc, ConversionsOfAPadsVolts) {
    adc_channel_cfg cfg = config(3, 4);  // AIN4 is P0.28
    ASSERT_EQ(adc_channel_setup(adc, &cfg), 0);
    ASSERT_EQ(tn_saadc_input_pad(4), 28);
    // Values around the edges: 0.0002 V is 200 uV, just under one 14-bit step (about 201 uV), so
    // it reads 0; 3.6 and 50.0 clip at the top, and -0.2 gives a negative code, -15 at 8 bits.
    const double volts[] = {0, 0.0002, 0.001, 1.0, 1.65, 3.2999, 3.3, 3.6, -0.2, 50.0};
    for (int bits : {8, 10, 12, 14}) {
        for (double v : volts) {
            ASSERT_TRUE(tn_adc_input_set(28, v));
            int16_t sample = -1;
            ASSERT_EQ(read_one(3, static_cast<uint8_t>(bits), &sample), 0);
            EXPECT_EQ(sample, oracle(v, bits, 3300000)) << v << " V at " << bits << " bits";
        }
    }
    EXPECT_EQ(read_one(3, 16, nullptr), -ZEPHYR_EINVAL);  // no 16-bit mode
}

TEST_F(Adc, APadWithoutASourceReadsItsLevel) {
    adc_channel_cfg cfg = config(0, 0);  // AIN0 is P0.02
    ASSERT_EQ(adc_channel_setup(adc, &cfg), 0);
    int16_t sample = -1;
    // No source is set on this pad, so its driven level counts: high reads as the full supply and
    // clips to 4095.
    tn_pads_set_chip(2, tn_drive::high);
    ASSERT_EQ(read_one(0, 12, &sample), 0);
    EXPECT_EQ(sample, 4095);
    tn_pads_set_chip(2, tn_drive::low);
    ASSERT_EQ(read_one(0, 12, &sample), 0);
    EXPECT_EQ(sample, 0);
    tn_pads_set_chip(2, tn_drive::none);
}

TEST_F(Adc, SequenceChecks) {
    adc_channel_cfg cfg = config(1, 1);
    ASSERT_EQ(adc_channel_setup(adc, &cfg), 0);
    cfg = config(5, 2);
    ASSERT_EQ(adc_channel_setup(adc, &cfg), 0);
    tn_adc_input_set(3, 1.0);  // AIN1
    tn_adc_input_set(4, 2.0);  // AIN2
    int16_t samples[2] = {-1, -1};
    adc_sequence seq{};
    // Two channels give two samples, 4 bytes: 1.0 V is 310 at 10 bits and 2.0 V is 620. A buffer
    // of 3 bytes is one short.
    seq.channels = 1u << 1 | 1u << 5;
    seq.buffer = samples;
    seq.buffer_size = sizeof samples;
    seq.resolution = 10;
    ASSERT_EQ(adc_read(adc, &seq), 0);
    EXPECT_EQ(samples[0], oracle(1.0, 10, 3300000));  // lowest channel first
    EXPECT_EQ(samples[1], oracle(2.0, 10, 3300000));
    seq.buffer_size = 3;
    EXPECT_EQ(adc_read(adc, &seq), -ZEPHYR_ENOMEM);
    // Each bad value is put back before the next is tried, so a refusal has a single cause.
    seq.buffer_size = sizeof samples;
    seq.oversampling = 9;
    EXPECT_EQ(adc_read(adc, &seq), -ZEPHYR_EINVAL);
    seq.oversampling = 0;
    seq.channels = 1u << 2;  // never set up
    EXPECT_EQ(adc_read(adc, &seq), -ZEPHYR_EINVAL);
    nrfx_saadc_channels_deconfig(1u << 5);
    seq.channels = 1u << 5;
    EXPECT_EQ(adc_read(adc, &seq), -ZEPHYR_EINVAL);  // given back
    EXPECT_FALSE(tn_sim_adc_channel_state(5).set_up);
    EXPECT_TRUE(tn_sim_adc_channel_state(1).set_up);
}

TEST_F(Adc, InjectedErrors) {
    adc_channel_cfg cfg = config(0, 0);
    // Fails the next two calls with this code, then lets the third through.
    tn_sim_adc_fail(tn_sim_adc_call::channel_setup, -ZEPHYR_EINVAL, 2);
    EXPECT_EQ(adc_channel_setup(adc, &cfg), -ZEPHYR_EINVAL);
    EXPECT_EQ(adc_channel_setup(adc, &cfg), -ZEPHYR_EINVAL);
    EXPECT_EQ(adc_channel_setup(adc, &cfg), 0);
    int16_t sample = 0;
    tn_sim_adc_fail(tn_sim_adc_call::read, -ZEPHYR_EIO, 1);
    EXPECT_EQ(read_one(0, 12, &sample), -ZEPHYR_EIO);
    EXPECT_EQ(read_one(0, 12, &sample), 0);
    EXPECT_EQ(tn_sim_adc_channel_state(0).last_resolution, 12);
}

TEST(AnalogScaling, TopBitsRepeatBelow) {
    struct scaled {
        uint16_t raw;
        uint8_t bits;
        uint16_t value;
    };
    // The raw value is moved to the top of 16 bits and its own high bits fill the gap: 2048 at 12
    // bits is 0x800 << 4 | 0x800 >> 8 = 0x8008. So 4095 at 12 bits reaches 65535, not 65520, and
    // zero stays 0.
    const scaled cases[] = {
        {0, 12, 0},        {4095, 12, 65535}, {2048, 12, 0x8008}, {255, 8, 65535}, {0x80, 8, 0x8080},
        {16383, 14, 65535}, {1, 14, 4},        {0x2000, 14, 0x8002}, {1023, 10, 65535}, {12345, 16, 12345},
    };
    for (const scaled& c : cases) {
        EXPECT_EQ(analogio_scale_to_16_bits(c.raw, c.bits), c.value) << c.raw << " at " << c.bits << " bits";
    }
}

}  // namespace
