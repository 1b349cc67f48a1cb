/*
 * The ADC driver interface as the firmware calls it. A channel is set up
 * once (gain, reference, acquisition time, inputs); a read converts the
 * channels of a sequence, lowest channel first, into 16-bit samples in the
 * caller's buffer at the sequence's resolution.
 */
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "zephyr/device.h"

#ifdef __cplusplus
extern "C" {
#endif

enum adc_gain {
    ADC_GAIN_1_8 = 0,
    ADC_GAIN_1_6 = 1,
    ADC_GAIN_1_5 = 2,
    ADC_GAIN_1_4 = 3,
    ADC_GAIN_2_7 = 4,
    ADC_GAIN_1_3 = 5,
    ADC_GAIN_2_5 = 6,
    ADC_GAIN_3_7 = 7,
    ADC_GAIN_1_2 = 8,
    ADC_GAIN_2_3 = 9,
    ADC_GAIN_4_5 = 10,
    ADC_GAIN_1 = 11,
    ADC_GAIN_2 = 12,
    ADC_GAIN_3 = 13,
    ADC_GAIN_4 = 14,
    ADC_GAIN_6 = 15,
    ADC_GAIN_8 = 16,
    ADC_GAIN_12 = 17,
    ADC_GAIN_16 = 18,
    ADC_GAIN_24 = 19,
    ADC_GAIN_32 = 20,
    ADC_GAIN_64 = 21,
    ADC_GAIN_128 = 22,
};

enum adc_reference {
    ADC_REF_VDD_1 = 0,
    ADC_REF_VDD_1_2 = 1,
    ADC_REF_VDD_1_3 = 2,
    ADC_REF_VDD_1_4 = 3,
    ADC_REF_INTERNAL = 4,
    ADC_REF_EXTERNAL0 = 5,
    ADC_REF_EXTERNAL1 = 6,
};

// Acquisition time: a unit in bits 14-15 and a value in bits 0-13; 0 is the
// driver's default.
#define ADC_ACQ_TIME_TICKS 0u
#define ADC_ACQ_TIME_MICROSECONDS 1u
#define ADC_ACQ_TIME_NANOSECONDS 2u
#define ADC_ACQ_TIME(unit, value) ((uint16_t)(((unit) << 14) | ((value) & 0x3FFFu)))
#define ADC_ACQ_TIME_DEFAULT 0u
#define ADC_ACQ_TIME_UNIT(time) (((time) >> 14) & 0x3u)
#define ADC_ACQ_TIME_VALUE(time) ((time) & 0x3FFFu)

struct adc_channel_cfg {
    enum adc_gain gain;
    enum adc_reference reference;
    uint16_t acquisition_time;
    uint8_t channel_id : 5;
    uint8_t differential : 1;
    uint8_t input_positive;  // the analog input index (AIN0 = 0)
    uint8_t input_negative;
};

struct adc_sequence_options;

struct adc_sequence {
    const struct adc_sequence_options* options;  // none: one sampling
    uint32_t channels;                           // bit n = channel n
    void* buffer;
    size_t buffer_size;  // bytes
    uint8_t resolution;  // bits
    uint8_t oversampling;  // 2^n samples averaged
    bool calibrate;
};

typedef int (*adc_api_channel_setup)(const struct device* dev, const struct adc_channel_cfg* cfg);
typedef int (*adc_api_read)(const struct device* dev, const struct adc_sequence* sequence);

struct adc_driver_api {
    adc_api_channel_setup channel_setup;
    adc_api_read read;
};

// 0; -EINVAL for a gain, reference, acquisition time or channel the
// converter does not have; -ENOTSUP for what it cannot do at all.
int adc_channel_setup(const struct device* dev, const struct adc_channel_cfg* channel_cfg);
// 0; -EINVAL for an unset channel, a resolution or oversampling it lacks;
// -ENOMEM for a buffer too small for the samples.
int adc_read(const struct device* dev, const struct adc_sequence* sequence);

#ifdef __cplusplus
}
#endif
