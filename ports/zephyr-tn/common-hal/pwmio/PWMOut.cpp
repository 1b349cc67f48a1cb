/*
 * PWMOut on the RTOS PWM driver. The period is kept in the driver's clock
 * cycles and the duty as a 16-bit fraction of it (65535 is always on), so a
 * new frequency keeps the duty. Every failure after the broker handed out
 * the channel gives it back before the result is reported.
 */
#include "ports/zephyr-tn/internal-modules/iobroker.h"
#include "py/argcheck.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/pwmio/PWMOut.h"
#include "zephyr/drivers/pwm.h"
#include "zephyr/rtos_errno.h"

namespace {

// The largest 16-bit duty, so that 65535 gives a pulse exactly as long as the period; dividing by
// 65536 would leave a gap.
constexpr uint64_t duty_full_scale = 65535;

// Scales the duty to clock cycles in 64 bits, as the product can pass 32 bits. With a period of
// 16000 and a duty of 32768 the pulse is 8000, the fraction being dropped. It reads everything
// from the object, so the fields must be set before the call.
int set_period_and_duty(const pwmio_pwmout_obj_t* self) {
    uint64_t pulse = self->duty_cycle * uint64_t{self->period_cycles} / duty_full_scale;
    if (pulse > self->period_cycles) {
        return -ZEPHYR_EINVAL;
    }
    return pwm_set_cycles(self->dev, self->channel, self->period_cycles, static_cast<uint32_t>(pulse), 0);
}

// The period of `frequency` in the channel's clock cycles; false when the
// clock cannot be asked or the period is outside 2..0xFFFFFFFF.
bool period_for(const device* dev, uint32_t channel, uint32_t frequency, uint32_t* period) {
    uint64_t cycles_per_sec = 0;
    if (pwm_get_cycles_per_sec(dev, channel, &cycles_per_sec) != 0) {
        return false;
    }
    // A 16 MHz clock and 1000 Hz give 16000 cycles. The division rounds down, so the real
    // frequency can be a little above the one asked for. The frequency is the divisor and must not
    // be 0; construction turns 0 away before it gets here.
    uint64_t p = cycles_per_sec / frequency;
    if (p < 2 || p > 0xFFFFFFFFu) {
        return false;
    }
    *period = static_cast<uint32_t>(p);
    return true;
}

// Translates the broker's error into the result the shared layer reports: no device left means the
// controllers are taken, while the three codes below are put down to the pin.
pwmout_result_t claim_failure(int err) {
    if (err == -ZEPHYR_ENODEV) {
        return PWMOUT_INTERNAL_RESOURCES_IN_USE;
    }
    if (err == -ZEPHYR_ENOSYS || err == -ZEPHYR_EINVAL || err == -ZEPHYR_EBUSY) {
        return PWMOUT_INVALID_PIN;
    }
    return PWMOUT_INITIALIZATION_ERROR;
}

pwmout_result_t give_back(const device* dev, uint32_t channel, pwmout_result_t result) {
    iobroker_pwm_channel_release(dev, channel);
    return result;
}

}  // namespace

pwmout_result_t common_hal_pwmio_pwmout_construct(pwmio_pwmout_obj_t* self, const mcu_pin_obj_t* pin,
                                                  uint16_t duty, uint32_t frequency, bool variable_frequency) {
    // Null marks the object as de-initialised, so each early return below leaves one that deinit
    // ignores.
    self->dev = nullptr;
    if (frequency == 0) {
        return PWMOUT_INVALID_FREQUENCY;
    }
    const device* dev = nullptr;
    uint32_t channel = 0;
    if (int err = iobroker_pwm_channel_allocate(pin->package_pin, frequency, variable_frequency, &dev, &channel);
        err < 0) {
        return claim_failure(err);
    }
    // An output sharing a controller may find it already initialised, which is no failure.
    if (int err = device_init(dev); err < 0 && err != -ZEPHYR_EALREADY) {
        return give_back(dev, channel, PWMOUT_INITIALIZATION_ERROR);
    }
    uint32_t period = 0;
    if (!period_for(dev, channel, frequency, &period)) {
        return give_back(dev, channel, PWMOUT_INVALID_FREQUENCY);
    }
    self->channel = channel;
    self->period_cycles = period;
    self->pin = pin;
    self->dev = dev;
    self->duty_cycle = duty;
    self->variable_frequency = variable_frequency;
    if (set_period_and_duty(self) != 0) {
        // The channel goes back to the broker next, so the object must stop referring to it, or a
        // later deinit would release it a second time.
        self->dev = nullptr;
        return give_back(dev, channel, PWMOUT_INVALID_FREQUENCY);
    }
    return PWMOUT_OK;
}

bool common_hal_pwmio_pwmout_deinited(const pwmio_pwmout_obj_t* self) {
    return self->dev == nullptr;
}

void common_hal_pwmio_pwmout_deinit(pwmio_pwmout_obj_t* self) {
    if (self->dev == nullptr) {
        return;
    }
    // Zero pulse first, while the channel is still ours; once released it may belong to another
    // output.
    pwm_set_cycles(self->dev, self->channel, self->period_cycles, 0, 0);
    iobroker_pwm_channel_release(self->dev, self->channel);
    self->pin = nullptr;
    self->dev = nullptr;
}

void common_hal_pwmio_pwmout_set_duty_cycle(pwmio_pwmout_obj_t* self, uint16_t duty) {
    self->duty_cycle = duty;
    set_period_and_duty(self);
}

uint16_t common_hal_pwmio_pwmout_get_duty_cycle(const pwmio_pwmout_obj_t* self) {
    return self->duty_cycle;
}

void common_hal_pwmio_pwmout_set_frequency(pwmio_pwmout_obj_t* self, uint32_t frequency) {
    uint32_t period = 0;
    if (!period_for(self->dev, self->channel, frequency, &period)) {
        qx_arg_error_invalid(QX_QSTR_frequency);
    }
    // The old period is kept so that a refused frequency can be undone and the output set back to
    // its former waveform before the error is reported.
    uint32_t old_period = self->period_cycles;
    self->period_cycles = period;
    if (set_period_and_duty(self) != 0) {
        self->period_cycles = old_period;
        set_period_and_duty(self);
        qx_arg_error_invalid(QX_QSTR_frequency);
    }
}

uint32_t common_hal_pwmio_pwmout_get_frequency(const pwmio_pwmout_obj_t* self) {
    uint64_t cycles_per_sec = 0;
    if (pwm_get_cycles_per_sec(self->dev, self->channel, &cycles_per_sec) != 0 || self->period_cycles == 0) {
        return 0;
    }
    // Adding half the period rounds to the nearest hertz: 16 MHz with a period of 6 gives 2666667,
    // where plain division gives 2666666.
    return static_cast<uint32_t>((cycles_per_sec + self->period_cycles / 2) / self->period_cycles);
}

bool common_hal_pwmio_pwmout_get_variable_frequency(const pwmio_pwmout_obj_t* self) {
    return self->variable_frequency;
}
