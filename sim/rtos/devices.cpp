/*
 * The chip's device records, by node label, and the generic device calls.
 *
 * Each row is one peripheral instance; the model that drives it fills in its
 * own row (api table, data, init, deinit) and touches no other. A row with no
 * init is ready at boot; one with no deinit answers -ENOSYS to
 * device_deinit, as a driver without de-initialisation does. The kernel
 * initialises every row once at boot (tn_devices_boot); the firmware can
 * de-initialise and initialise a device again at run time.
 */
#include "sim/rtos/devices.h"

#include <cstring>
#include <iterator>
#include <mutex>

#include "sim/board/chip/gpio_port.h"
#include "sim/board/chip/uarte.h"
#include "sim/rtos/sim_adc.h"
#include "sim/rtos/sim_i2c.h"
#include "sim/rtos/sim_pwm.h"
#include "sim/rtos/sim_spi.h"
#include "zephyr/rtos_errno.h"

#define TN_DEVICE_ROW(label, api, data, init, deinit) \
    static device_state tn_device_state_##label{};   \
    extern const device tn_device_##label = {#label, (api), (data), &tn_device_state_##label, (init), (deinit)}

TN_DEVICE_ROW(gpio0, nullptr, &tn_gpio_data[0], nullptr, nullptr);
TN_DEVICE_ROW(gpio1, nullptr, &tn_gpio_data[1], nullptr, nullptr);
TN_DEVICE_ROW(i2c0, &tn_i2c_twim_api, &tn_i2c_twims[0], tn_i2c_twim_init, tn_i2c_twim_deinit);
TN_DEVICE_ROW(i2c1, &tn_i2c_twim_api, &tn_i2c_twims[1], tn_i2c_twim_init, tn_i2c_twim_deinit);
TN_DEVICE_ROW(spi2, &tn_spi2_api, &tn_spi2_data, tn_spi_init, tn_spi_deinit);
TN_DEVICE_ROW(spi3, &tn_spi3_api, &tn_spi3_data, tn_spi_init, tn_spi_deinit);
TN_DEVICE_ROW(uart0, &tn_uarte_api, &tn_uarte0, tn_uarte_init, tn_uarte_deinit);
TN_DEVICE_ROW(uart1, &tn_uarte_api, &tn_uarte1, tn_uarte_init, tn_uarte_deinit);
TN_DEVICE_ROW(pwm0, &tn_pwm_driver_api, &tn_pwm_dev_data_of[0], tn_pwm_dev_init, tn_pwm_dev_deinit);
TN_DEVICE_ROW(pwm1, &tn_pwm_driver_api, &tn_pwm_dev_data_of[1], tn_pwm_dev_init, tn_pwm_dev_deinit);
TN_DEVICE_ROW(pwm2, &tn_pwm_driver_api, &tn_pwm_dev_data_of[2], tn_pwm_dev_init, tn_pwm_dev_deinit);
TN_DEVICE_ROW(pwm3, &tn_pwm_driver_api, &tn_pwm_dev_data_of[3], tn_pwm_dev_init, tn_pwm_dev_deinit);
TN_DEVICE_ROW(adc, &tn_adc_driver_api, nullptr, nullptr, nullptr);
TN_DEVICE_ROW(wdt0, nullptr, nullptr, nullptr, nullptr);

namespace {

const device* const chip_devices[] = {
    &tn_device_gpio0, &tn_device_gpio1, &tn_device_i2c0, &tn_device_i2c1, &tn_device_spi2,
    &tn_device_spi3,  &tn_device_uart0, &tn_device_uart1, &tn_device_pwm0, &tn_device_pwm1,
    &tn_device_pwm2,  &tn_device_pwm3,  &tn_device_adc,  &tn_device_wdt0,
};

std::once_flag booted;

int run_init(const device* dev) {
    int err = dev->init != nullptr ? dev->init(dev) : 0;
    dev->state->initialized = true;
    dev->state->init_res = static_cast<uint8_t>(err < 0 ? -err : err);
    return err;
}

}  // namespace

void tn_devices_boot() {
    std::call_once(booted, [] {
        for (const device* dev : chip_devices) {
            run_init(dev);
        }
    });
}

const device* device_get_binding(const char* name) {
    tn_devices_boot();
    for (const device* dev : chip_devices) {
        if (strcmp(dev->name, name) == 0) {
            return dev;
        }
    }
    return tn_usb_device_get_binding(name);
}

bool device_is_ready(const device* dev) {
    tn_devices_boot();
    if (dev == nullptr) {
        return false;
    }
    return dev->state == nullptr || (dev->state->initialized && dev->state->init_res == 0);
}

int device_init(const device* dev) {
    tn_devices_boot();
    if (dev->state == nullptr || dev->state->initialized) {
        return -ZEPHYR_EALREADY;
    }
    return run_init(dev);
}

int device_deinit(const device* dev) {
    tn_devices_boot();
    if (dev->state == nullptr || !dev->state->initialized) {
        return -ZEPHYR_EPERM;
    }
    if (dev->deinit == nullptr) {
        return -ZEPHYR_ENOSYS;
    }
    int err = dev->deinit(dev);
    if (err == 0) {
        dev->state->initialized = false;
    }
    return err;
}
