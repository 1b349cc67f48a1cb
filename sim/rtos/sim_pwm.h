// The PWM driver's side for the board: its device hooks (the device table's
// PWM rows point at them) and the error-injection knob for tests.
#pragma once

#include <cstdint>

#include "zephyr/device.h"
#include "zephyr/drivers/pwm.h"

// A PWM device's data: which controller it drives.
struct tn_pwm_dev_data {
    int instance;
};

extern const pwm_driver_api tn_pwm_driver_api;
extern tn_pwm_dev_data tn_pwm_dev_data_of[4];
int tn_pwm_dev_init(const device* dev);
int tn_pwm_dev_deinit(const device* dev);

enum class tn_sim_pwm_call : uint8_t { set_cycles, get_cycles_per_sec };
// The next `times` calls of `call` (every call when negative) answer `code`;
// code 0 disarms.
void tn_sim_pwm_fail(tn_sim_pwm_call call, int code, int times);
