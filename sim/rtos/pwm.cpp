// The PWM driver: the API calls go through the device's operations, which
// forward to the chip's PWM model; a device's init starts its controller and
// its de-initialisation stops it.
#include "zephyr/drivers/pwm.h"

#include "sim/board/chip/pwm.h"
#include "sim/rtos/call_fault.h"
#include "sim/rtos/sim_pwm.h"
#include "zephyr/rtos_errno.h"

namespace {

// Turns PWM device calls into calls on the controller model, with the device's data naming the
// controller. The public functions look up the operation in the device's table; the operations
// behind tn_pwm_driver_api first ask for an injected error, then check the channel, then answer or
// reach the model. Each operation has its own fault record, which tn_sim_pwm_fail arms.
tn_call_fault set_cycles_fault{};
tn_call_fault cycles_per_sec_fault{};

int instance_of(const device* dev) {
    return static_cast<const tn_pwm_dev_data*>(dev->data)->instance;
}

int set_cycles(const device* dev, uint32_t channel, uint32_t period, uint32_t pulse, pwm_flags_t flags) {
    if (int err = tn_call_fault_take(set_cycles_fault); err != 0) {
        return err;
    }
    // Checked after the injected error, so an armed code answers even a call with a bad channel.
    if (channel >= tn_pwm_channel_count) {
        return -ZEPHYR_EINVAL;
    }
    // Masking first keeps other flag bits out of the comparison; they are not passed on to the
    // model.
    bool inverted = (flags & PWM_POLARITY_MASK) == PWM_POLARITY_INVERTED;
    return tn_pwm_set(instance_of(dev), static_cast<int>(channel), period, pulse, inverted);
}

int get_cycles_per_sec(const device*, uint32_t channel, uint64_t* cycles) {
    if (int err = tn_call_fault_take(cycles_per_sec_fault); err != 0) {
        return err;
    }
    if (channel >= tn_pwm_channel_count) {
        return -ZEPHYR_EINVAL;
    }
    *cycles = tn_pwm_clock_hz;
    return 0;
}

const pwm_driver_api* api_of(const device* dev) {
    return dev == nullptr ? nullptr : static_cast<const pwm_driver_api*>(dev->api);
}

}  // namespace

const pwm_driver_api tn_pwm_driver_api = {set_cycles, get_cycles_per_sec};
tn_pwm_dev_data tn_pwm_dev_data_of[4] = {{0}, {1}, {2}, {3}};

int tn_pwm_dev_init(const device* dev) {
    tn_pwm_start(instance_of(dev));
    return 0;
}

int tn_pwm_dev_deinit(const device* dev) {
    tn_pwm_stop(instance_of(dev));
    return 0;
}

void tn_sim_pwm_fail(tn_sim_pwm_call call, int code, int times) {
    tn_call_fault_arm(call == tn_sim_pwm_call::set_cycles ? set_cycles_fault : cycles_per_sec_fault, code, times);
}

extern "C" int pwm_set_cycles(const device* dev, uint32_t channel, uint32_t period, uint32_t pulse,
                              pwm_flags_t flags) {
    const pwm_driver_api* api = api_of(dev);
    // A null device, a device without a table and a table without the operation all answer -ENOSYS
    // here, before any injected error is looked at.
    if (api == nullptr || api->set_cycles == nullptr) {
        return -ZEPHYR_ENOSYS;
    }
    return api->set_cycles(dev, channel, period, pulse, flags);
}

extern "C" int pwm_get_cycles_per_sec(const device* dev, uint32_t channel, uint64_t* cycles) {
    const pwm_driver_api* api = api_of(dev);
    if (api == nullptr || api->get_cycles_per_sec == nullptr) {
        return -ZEPHYR_ENOSYS;
    }
    return api->get_cycles_per_sec(dev, channel, cycles);
}
