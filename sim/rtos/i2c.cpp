/*
 * The I2C calls (zephyr/drivers/i2c.h) forward to the device's driver, and
 * the one driver there is forwards to a TWIM model (sim/board/chip/twim.h).
 * A device without an I2C driver answers -ENOSYS.
 */
#include "sim/board/chip/twim.h"
#include "sim/rtos/sim_i2c.h"
#include "zephyr/rtos_errno.h"

namespace {

// Folds a null device and a device with no api into one null result, which the public calls turn
// into -ZEPHYR_ENOSYS.
const i2c_driver_api* api_of(const device* dev) {
    return dev != nullptr ? static_cast<const i2c_driver_api*>(dev->api) : nullptr;
}

// Casts without a check, so a device that uses tn_i2c_twim_api or its init and deinit must have a
// tn_i2c_twims entry as its data.
int twim_of(const device* dev) {
    return static_cast<const tn_i2c_twim_data*>(dev->data)->twim;
}

int twim_configure(const device* dev, uint32_t dev_config) {
    return tn_twim_configure(twim_of(dev), dev_config);
}

int twim_get_config(const device* dev, uint32_t* dev_config) {
    return tn_twim_get_config(twim_of(dev), dev_config);
}

int twim_transfer(const device* dev, i2c_msg* msgs, uint8_t num_msgs, uint16_t addr) {
    return tn_twim_transfer(twim_of(dev), msgs, num_msgs, addr);
}

}  // namespace

// Each entry holds its own index as the TWIM number: i2c1 points at entry 1 and so drives TWIM 1.
tn_i2c_twim_data tn_i2c_twims[2] = {{0}, {1}};
// Filled by position, so the order must follow the fields of i2c_driver_api.
const i2c_driver_api tn_i2c_twim_api = {twim_configure, twim_get_config, twim_transfer};

int tn_i2c_twim_init(const device* dev) {
    tn_twim_enable(twim_of(dev), true);
    return 0;
}

// The 0 lets device_deinit mark the device uninitialised, after which device_init can enable the
// TWIM again.
int tn_i2c_twim_deinit(const device* dev) {
    tn_twim_enable(twim_of(dev), false);
    return 0;
}

extern "C" int i2c_configure(const device* dev, uint32_t dev_config) {
    const i2c_driver_api* api = api_of(dev);
    return api != nullptr ? api->configure(dev, dev_config) : -ZEPHYR_ENOSYS;
}

extern "C" int i2c_get_config(const device* dev, uint32_t* dev_config) {
    const i2c_driver_api* api = api_of(dev);
    return api != nullptr ? api->get_config(dev, dev_config) : -ZEPHYR_ENOSYS;
}

extern "C" int i2c_transfer(const device* dev, i2c_msg* msgs, uint8_t num_msgs, uint16_t addr) {
    const i2c_driver_api* api = api_of(dev);
    // Checked before the message count, so even an empty transfer reports a missing driver. With a
    // driver, zero messages succeed without reaching the TWIM model.
    if (api == nullptr) {
        return -ZEPHYR_ENOSYS;
    }
    return num_msgs == 0 ? 0 : api->transfer(dev, msgs, num_msgs, addr);
}
