// Devices as the firmware sees them: a named record whose operations belong
// to its driver. The firmware finds a device by its node label
// (DEVICE_DT_GET) or its board name and never looks inside; drivers keep
// their state behind `data`. A device with a `state` is initialised by the
// kernel at boot and can be de-initialised and initialised again (deferred
// initialisation); one without (the USB functions) is always ready.
#pragma once

#include <stdbool.h>
#include <stdint.h>

extern "C" {

struct device_state {
    uint8_t init_res;  // the init's error, positive; 0 after a good init
    bool initialized;
};

struct device {
    const char* name;
    const void* api;
    void* data;
    struct device_state* state;
    int (*init)(const struct device* dev);
    int (*deinit)(const struct device* dev);
};

// The device of that name (the chip's devices, then the USB functions), or null.
const struct device* device_get_binding(const char* name);
// Initialised, and its init succeeded.
bool device_is_ready(const struct device* dev);
// -EALREADY when already initialised; else the init's result.
int device_init(const struct device* dev);
// -EPERM when not initialised, -ENOSYS when the driver cannot de-initialise.
int device_deinit(const struct device* dev);

// The chip's devices by node label.
#define DEVICE_DT_GET(label) (&tn_device_##label)
extern const struct device tn_device_gpio0, tn_device_gpio1, tn_device_i2c0, tn_device_i2c1, tn_device_spi2,
    tn_device_spi3, tn_device_uart0, tn_device_uart1, tn_device_pwm0, tn_device_pwm1, tn_device_pwm2,
    tn_device_pwm3, tn_device_adc, tn_device_wdt0;
}
