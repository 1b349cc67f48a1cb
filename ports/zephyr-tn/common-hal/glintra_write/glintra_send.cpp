/*
 * The LED writer's waveform. PWM path: the instance counts to 20 at 16 MHz
 * (1.25 us a bit); each compare word holds the line high from the start of
 * its period until the count reaches the word's value (bit 15 picks that
 * polarity), 12 counts for a 1 and 5 for a 0; two closing words of 0 keep it
 * low. The sequence counter holds 15 bits, so a strip whose words would not
 * fit goes out by GPIO instead of with a wrapped count, which would send
 * only its first part. GPIO path: each bit is timed from the core's cycle
 * counter with less urgent interrupts held off; a bit that overran (a more
 * urgent interrupt came) spoils the frame, which is sent again after a pause
 * the strip takes as a latch.
 */
#include "ports/zephyr-tn/common-hal/glintra_write/glintra_send.h"

#include "ports/zephyr-tn/internal-modules/iobroker.h"
#include "tn_hw_regs.h"
#include "zephyr/device.h"
#include "zephyr/drivers/gpio.h"
#include "zephyr/kernel.h"
#include "zephyr/rtos_errno.h"

namespace {

constexpr uint32_t frequency_hz = 800000;
constexpr uint16_t word_one = 0x8000 | 12;
constexpr uint16_t word_zero = 0x8000 | 5;
constexpr uint16_t word_closing = 0x8000;
constexpr uint32_t countertop = 20;
constexpr size_t closing_words = 2;
// DECODER: LOAD common, MODE refresh count.
constexpr uint32_t decoder_clear_bits = 0x103;
constexpr uint32_t basepri_level = 0x40;
constexpr int gpio_attempts = 8;
constexpr uint32_t retry_pause_us = 300;

struct pwm_reg {
    const struct device* dev;
    uint32_t base;
};
const pwm_reg pwm_regs[] = {
    {DEVICE_DT_GET(pwm0), 0x4001C000},
    {DEVICE_DT_GET(pwm1), 0x40021000},
    {DEVICE_DT_GET(pwm2), 0x40022000},
    {DEVICE_DT_GET(pwm3), 0x4002D000},
};

uint32_t pwm_base_of(const struct device* dev) {
    for (const pwm_reg& r : pwm_regs) {
        if (r.dev == dev) {
            return r.base;
        }
    }
    return 0;
}

size_t sequence_words(size_t num_bytes) {
    return 8 * num_bytes + closing_words;
}

void fill_pattern(const uint8_t* pixels, size_t n, uint16_t* words) {
    for (size_t i = 0; i < n; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            *words++ = (pixels[i] >> bit & 1) != 0 ? word_one : word_zero;
        }
    }
    words[0] = word_closing;
    words[1] = word_closing;
}

void pwm_write(uint32_t base, uint32_t offset, uint32_t value) {
    tn_hw_reg_write(base + offset, value);
}

void play_sequence(uint32_t base, const uint16_t* words, size_t count) {
    pwm_write(base, TN_HW_PWM_PRESCALER, 0);
    pwm_write(base, TN_HW_PWM_MODE, 0);
    pwm_write(base, TN_HW_PWM_COUNTERTOP, countertop);
    pwm_write(base, TN_HW_PWM_LOOP, 0);
    pwm_write(base, TN_HW_PWM_DECODER, tn_hw_reg_read(base + TN_HW_PWM_DECODER) & ~decoder_clear_bits);
    pwm_write(base, TN_HW_PWM_SEQ0_PTR, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(words)));
    pwm_write(base, TN_HW_PWM_SEQ0_CNT, static_cast<uint32_t>(count));
    pwm_write(base, TN_HW_PWM_SEQ0_REFRESH, 0);
    pwm_write(base, TN_HW_PWM_SEQ0_ENDDELAY, 0);
    pwm_write(base, TN_HW_PWM_ENABLE, 1);
    pwm_write(base, TN_HW_PWM_EVENTS_SEQEND0, 0);
    pwm_write(base, TN_HW_PWM_TASKS_SEQSTART0, 1);
    while (tn_hw_reg_read(base + TN_HW_PWM_EVENTS_SEQEND0) == 0) {
        k_yield();
    }
    pwm_write(base, TN_HW_PWM_EVENTS_SEQEND0, 0);
    pwm_write(base, TN_HW_PWM_ENABLE, 0);
}

int send_pwm(const struct device* dev, const uint8_t* pixels, size_t n, uint16_t* words) {
    uint32_t base = pwm_base_of(dev);
    if (base == 0) {
        return -ZEPHYR_ENODEV;
    }
    if (int err = device_init(dev); err < 0 && err != -ZEPHYR_EALREADY) {
        return err;
    }
    fill_pattern(pixels, n, words);
    play_sequence(base, words, sequence_words(n));
    return 0;
}

uint32_t cycles() {
    return tn_hw_reg_read(TN_HW_DWT_CYCCNT);
}

struct bit_timing {
    uint32_t period;
    uint32_t high_one;
    uint32_t high_zero;
};

// One attempt at the whole buffer; false when a bit overran.
bool shift_out(uint32_t outset, uint32_t outclr, uint32_t mask, const uint8_t* pixels, size_t n,
               const bit_timing& t) {
    bool overrun = false;
    uint32_t saved = tn_hw_basepri_get();
    tn_hw_basepri_set(basepri_level);
    for (size_t i = 0; i < n; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            uint32_t high = (pixels[i] >> bit & 1) != 0 ? t.high_one : t.high_zero;
            uint32_t start = cycles();
            tn_hw_reg_write(outset, mask);
            while (cycles() - start < high) {
            }
            tn_hw_reg_write(outclr, mask);
            while (cycles() - start < t.period) {
            }
            if (cycles() - start > 2 * t.period) {
                overrun = true;
            }
        }
    }
    tn_hw_basepri_set(saved);
    return !overrun;
}

int port_base_of(const struct device* port, uint32_t* base) {
    for (size_t i = 0; i < iobroker_gpio_port_count; ++i) {
        if (iobroker_gpio_port_devices[i] == port) {
            *base = iobroker_gpio_port_addrs[i];
            return 0;
        }
    }
    return -ZEPHYR_ENODEV;
}

int prepare_gpio(const struct device* port, uint8_t pin, uint32_t* base) {
    if (int err = port_base_of(port, base); err != 0) {
        return err;
    }
    if (pin >= 32) {
        return -ZEPHYR_EINVAL;
    }
    return gpio_pin_configure(port, pin, GPIO_OUTPUT_LOW);
}

int send_gpio(uint16_t package_pin, const uint8_t* pixels, size_t n) {
    const struct device* port;
    uint8_t pin;
    if (int err = iobroker_gpio_allocate(package_pin, &port, &pin); err != 0) {
        return err;
    }
    uint32_t base;
    int result = prepare_gpio(port, pin, &base);
    if (result == 0) {
        uint32_t f = tn_hw_core_clock_hz();
        bit_timing t{f / 900000, f / 1560000, f / 3500000};
        tn_hw_reg_write(TN_HW_DEMCR, tn_hw_reg_read(TN_HW_DEMCR) | TN_HW_DEMCR_TRCENA);
        tn_hw_reg_write(TN_HW_DWT_CTRL, tn_hw_reg_read(TN_HW_DWT_CTRL) | TN_HW_DWT_CTRL_CYCCNTENA);
        result = -ZEPHYR_EIO;
        for (int attempt = 0; attempt < gpio_attempts && result != 0; ++attempt) {
            if (shift_out(base + TN_HW_GPIO_OUTSET, base + TN_HW_GPIO_OUTCLR, 1u << pin, pixels, n, t)) {
                result = 0;
            } else {
                k_busy_wait(retry_pause_us);
            }
        }
    }
    iobroker_gpio_release(port, pin);
    return result;
}

}  // namespace

bool glintra_fits_sequence(size_t num_bytes) {
    return num_bytes <= (TN_HW_PWM_SEQ_CNT_MAX - closing_words) / 8;
}

int glintra_send(uint16_t package_pin, const uint8_t* pixels, size_t n, uint16_t* pattern_buffer, size_t size) {
    if (!glintra_fits_sequence(n)) {
        return send_gpio(package_pin, pixels, n);
    }
    if (glintra_pattern_bytes(n) > size || reinterpret_cast<uintptr_t>(pattern_buffer) % 4 != 0) {
        return -ZEPHYR_EINVAL;
    }
    const struct device* dev;
    uint32_t channel;
    int err = iobroker_pwm_channel_allocate(package_pin, frequency_hz, true, &dev, &channel);
    if (err == -ZEPHYR_ENODEV || err == -ZEPHYR_EINVAL) {
        return send_gpio(package_pin, pixels, n);
    }
    if (err != 0) {
        return err;
    }
    int result = send_pwm(dev, pixels, n, pattern_buffer);
    iobroker_pwm_channel_release(dev, channel);
    return result;
}
