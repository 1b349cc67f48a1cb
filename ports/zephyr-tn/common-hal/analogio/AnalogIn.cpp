/*
 * AnalogIn on the RTOS ADC driver. Construction searches the four
 * (reference, gain) pairs that all span the supply, then probes for the
 * highest resolution the driver accepts by reading once at each; both stop
 * at the first setting accepted. Readings are scaled to 16 bits by repeating
 * their top bits below, so a full-scale sample reads 65535 at any
 * resolution. Every failure after the broker handed out a channel gives it
 * back before raising.
 */
#include "ports/zephyr-tn/bindings/zephyr_kernel/__init__.h"
#include "ports/zephyr-tn/internal-modules/iobroker.h"
#include "py/argcheck.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "shared-bindings/analogio/AnalogIn.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "supervisor/shared/translate/translate.h"
#include "zephyr/drivers/adc.h"
#include "zephyr/rtos_errno.h"

namespace {

struct railing {
    adc_reference reference;
    adc_gain gain;
};

constexpr railing adc_railings[] = {
    {ADC_REF_VDD_1, ADC_GAIN_1},
    {ADC_REF_VDD_1_2, ADC_GAIN_1_2},
    {ADC_REF_VDD_1_3, ADC_GAIN_1_3},
    {ADC_REF_VDD_1_4, ADC_GAIN_1_4},
};
constexpr uint8_t adc_resolutions[] = {16, 14, 12, 10, 8};
constexpr float reference_volts = 3.3f;

[[noreturn]] void give_back_and_raise(const device* adc, uint8_t channel, int err) {
    iobroker_adc_release(adc, channel);
    raise_zephyr_error(err);
    __builtin_unreachable();
}

int read_sample(const device* adc, uint8_t channel, uint8_t resolution, int16_t* sample) {
    adc_sequence seq{};
    seq.channels = 1u << channel;
    seq.buffer = sample;
    seq.buffer_size = sizeof *sample;
    seq.resolution = resolution;
    return adc_read(adc, &seq);
}

int set_up_channel(const device* adc, uint8_t channel, uint8_t input) {
    adc_channel_cfg cfg{};
    cfg.channel_id = channel & 0x1F;
    cfg.input_positive = input;
    cfg.acquisition_time = ADC_ACQ_TIME_DEFAULT;
    for (const railing& r : adc_railings) {
        cfg.reference = r.reference;
        cfg.gain = r.gain;
        int err = adc_channel_setup(adc, &cfg);
        if (err != -ZEPHYR_EINVAL) {
            return err;
        }
    }
    return -ZEPHYR_EINVAL;
}

int probe_resolution(const device* adc, uint8_t channel, uint8_t* resolution) {
    for (uint8_t bits : adc_resolutions) {
        int16_t sample = 0;
        int err = read_sample(adc, channel, bits, &sample);
        if (err == 0) {
            *resolution = bits;
            return 0;
        }
        if (err != -ZEPHYR_EINVAL && err != -ZEPHYR_ENOTSUP) {
            return err;
        }
    }
    return -ZEPHYR_ENOTSUP;
}

}  // namespace

void common_hal_analogio_analogin_construct(analogio_analogin_obj_t* self, const mcu_pin_obj_t* pin) {
    const device* adc = nullptr;
    uint8_t channel = 0;
    uint8_t input = 0;
    int err = iobroker_adc_allocate(pin->package_pin, &adc, &channel, &input);
    if (err == -ZEPHYR_ENOSYS) {
        qx_raise_msg_varg(&qx_type_NotImplementedError, QX_ERROR_TEXT("%q"), QX_QSTR_AnalogIn);
    }
    if (err == -ZEPHYR_EINVAL) {
        qx_arg_error_invalid(QX_QSTR_pin);
    }
    if (err < 0) {
        raise_zephyr_error(err);
    }
    if (adc == nullptr || !device_is_ready(adc)) {
        give_back_and_raise(adc, channel, -ZEPHYR_ENODEV);
    }
    if (err = set_up_channel(adc, channel, input); err != 0) {
        give_back_and_raise(adc, channel, err);
    }
    uint8_t resolution = 0;
    if (err = probe_resolution(adc, channel, &resolution); err != 0) {
        give_back_and_raise(adc, channel, err);
    }
    self->pin = pin;
    self->adc = adc;
    self->channel_id = channel;
    self->resolution = resolution;
}

bool common_hal_analogio_analogin_deinited(const analogio_analogin_obj_t* self) {
    return self->adc == nullptr;
}

void common_hal_analogio_analogin_deinit(analogio_analogin_obj_t* self) {
    if (self->adc == nullptr) {
        return;
    }
    iobroker_adc_release(self->adc, self->channel_id);
    self->pin = nullptr;
    self->adc = nullptr;
}

uint16_t analogio_scale_to_16_bits(uint16_t raw, uint8_t bits) {
    if (bits >= 16) {
        return raw;
    }
    return static_cast<uint16_t>((raw << (16 - bits)) | (raw >> (2 * bits - 16)));
}

// A single-ended input a little below ground can sample negative; it reads
// as 0, not as a huge unsigned value.
uint16_t common_hal_analogio_analogin_get_value(analogio_analogin_obj_t* self) {
    int16_t sample = 0;
    if (int err = read_sample(self->adc, self->channel_id, self->resolution, &sample); err != 0) {
        raise_zephyr_error(err);
    }
    return analogio_scale_to_16_bits(sample < 0 ? 0 : static_cast<uint16_t>(sample), self->resolution);
}

float common_hal_analogio_analogin_get_reference_voltage(const analogio_analogin_obj_t*) {
    return reference_volts;
}
