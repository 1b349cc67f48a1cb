/*
 * busio.I2C on the RTOS I2C driver. The speed class is all the driver is
 * told (standard up to 100 kHz, fast up to 400 kHz, fast plus above); the
 * exact frequency is not kept. Transfer results are folded into the three
 * errnos Python sees: -EBUSY stays, not-supported becomes -EOPNOTSUPP and
 * anything else -EIO.
 */
#include "shared-bindings/busio/I2C.h"

#include "ports/zephyr-tn/bindings/zephyr_kernel/__init__.h"
#include "ports/zephyr-tn/internal-modules/iobroker.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "zephyr/drivers/i2c.h"
#include "zephyr/rtos_errno.h"

namespace {

// Takes an I2C controller from the broker or from the caller, and turns each bus operation into
// one or two driver messages. Probe, write, read and write-read all pass through transfer, which
// refuses a de-initialised bus and translates the driver's result. The dynamic flag records who
// owns the controller, and only a broker-supplied one is ever released or forgotten. Locking is
// left to the caller: the transfers do not check has_lock.
uint32_t speed_class(uint32_t frequency) {
    if (frequency <= 100000) {
        return I2C_SPEED_STANDARD;
    }
    return frequency <= 400000 ? I2C_SPEED_FAST : I2C_SPEED_FAST_PLUS;
}

[[noreturn]] void raise_broker_error(int err) {
    switch (-err) {
        case ZEPHYR_ENODEV:
            qx_raise_ValueError(QX_ERROR_TEXT("All I2C peripherals are in use"));
        case ZEPHYR_EBUSY:
            qx_raise_ValueError(QX_ERROR_TEXT("Internal resource(s) in use"));
        case ZEPHYR_EINVAL:
            qx_raise_ValueError_varg(QX_ERROR_TEXT("Invalid %q"), QX_QSTR_pins);
        default:
            qx_raise_NotImplementedError_varg(QX_ERROR_TEXT("Use device tree to define %q devices"), QX_QSTR_I2C);
    }
}

// Gives the bus back, then raises the device's error.
[[noreturn]] void fail(busio_i2c_obj_t* self, int err) {
    // Depends on dynamic being set already, since deinit does nothing for a device the broker did
    // not supply.
    common_hal_busio_i2c_deinit(self);
    raise_zephyr_error(err);
    __builtin_unreachable();
}

int mapped(int result) {
    switch (-result) {
        case 0:
            return 0;
        case ZEPHYR_EBUSY:
            return -ZEPHYR_EBUSY;
        case ZEPHYR_ENOTSUP:
            return -ZEPHYR_EOPNOTSUPP;
        // A timeout or a missing acknowledgement therefore looks the same to the caller as any
        // other bus error.
        default:
            return -ZEPHYR_EIO;
    }
}

int transfer(busio_i2c_obj_t* self, i2c_msg* msgs, uint8_t count, uint16_t addr) {
    if (self->i2c_device == nullptr) {
        return -ZEPHYR_EIO;
    }
    return mapped(i2c_transfer(self->i2c_device, msgs, count, addr));
}

}  // namespace

void common_hal_busio_i2c_construct(busio_i2c_obj_t* self, const mcu_pin_obj_t* scl, const mcu_pin_obj_t* sda,
                                    uint32_t frequency, uint32_t timeout) {
    (void)timeout;
    const device* dev = nullptr;
    int err = iobroker_i2c_allocate(sda->package_pin, scl->package_pin, &dev);
    if (err != 0) {
        raise_broker_error(err);
    }
    // Runs first because it clears the pins and dynamic, which are then filled in for a
    // broker-supplied device.
    common_hal_busio_i2c_construct_from_device(self, dev);
    self->sda = sda;
    self->scl = scl;
    self->dynamic = true;
    err = device_init(dev);
    // Already initialised is no failure: the controller may have been brought up by an earlier
    // user.
    if (err < 0 && err != -ZEPHYR_EALREADY) {
        fail(self, err);
    }
    err = i2c_configure(dev, I2C_SPEED_SET(speed_class(frequency)));
    if (err != 0) {
        fail(self, err);
    }
}

void common_hal_busio_i2c_construct_from_device(busio_i2c_obj_t* self, const device* dev) {
    self->base.type = &busio_i2c_type;
    self->i2c_device = dev;
    self->sda = nullptr;
    self->scl = nullptr;
    k_mutex_init(&self->mutex);
    self->has_lock = false;
    self->dynamic = false;
}

bool common_hal_busio_i2c_deinited(const busio_i2c_obj_t* self) {
    return self->i2c_device == nullptr;
}

void common_hal_busio_i2c_deinit(busio_i2c_obj_t* self) {
    // A bus built from a given device stays usable after this call, and deinited keeps returning
    // false for it.
    if (self->i2c_device == nullptr || !self->dynamic) {
        return;
    }
    iobroker_release(self->i2c_device);
    self->sda = nullptr;
    self->scl = nullptr;
    self->i2c_device = nullptr;
}

void common_hal_busio_i2c_mark_deinit(busio_i2c_obj_t* self) {
    if (self->dynamic) {
        // Drops the pointer without telling the broker; deinit does nothing afterwards.
        self->i2c_device = nullptr;
    }
}

bool common_hal_busio_i2c_try_lock(busio_i2c_obj_t* self) {
    if (self->i2c_device == nullptr) {
        return false;
    }
    // K_NO_WAIT makes a busy mutex an immediate false instead of a blocked thread.
    self->has_lock = k_mutex_lock(&self->mutex, K_NO_WAIT) == 0;
    return self->has_lock;
}

bool common_hal_busio_i2c_has_lock(const busio_i2c_obj_t* self) {
    return self->has_lock;
}

void common_hal_busio_i2c_unlock(busio_i2c_obj_t* self) {
    // Cleared while the mutex is still held; clearing it later could overwrite the true stored by
    // a thread that has just taken the lock.
    self->has_lock = false;
    k_mutex_unlock(&self->mutex);
}

bool common_hal_busio_i2c_probe(busio_i2c_obj_t* self, uint8_t addr) {
    // A write of no bytes sends just the address, so success means that a device acknowledged it.
    i2c_msg msg = {nullptr, 0, I2C_MSG_WRITE | I2C_MSG_STOP};
    return self->i2c_device != nullptr && transfer(self, &msg, 1, addr) == 0;
}

int common_hal_busio_i2c_write(busio_i2c_obj_t* self, uint16_t addr, const uint8_t* data, size_t len) {
    i2c_msg msg = {const_cast<uint8_t*>(data), static_cast<uint32_t>(len), I2C_MSG_WRITE | I2C_MSG_STOP};
    return transfer(self, &msg, 1, addr);
}

int common_hal_busio_i2c_read(busio_i2c_obj_t* self, uint16_t addr, uint8_t* data, size_t len) {
    // An empty read succeeds without touching the bus. On a de-initialised bus it goes on to
    // transfer and returns -EIO.
    if (self->i2c_device != nullptr && len == 0) {
        return 0;
    }
    i2c_msg msg = {data, static_cast<uint32_t>(len), I2C_MSG_READ | I2C_MSG_STOP};
    return transfer(self, &msg, 1, addr);
}

int common_hal_busio_i2c_write_read(busio_i2c_obj_t* self, uint16_t addr, const uint8_t* out, size_t out_len,
                                    uint8_t* in, size_t in_len) {
    // The write carries no stop flag and the read begins with a repeated start, so the bus is not
    // released between the two, as register reads usually require.
    i2c_msg msgs[2] = {
        {const_cast<uint8_t*>(out), static_cast<uint32_t>(out_len), I2C_MSG_WRITE},
        {in, static_cast<uint32_t>(in_len), I2C_MSG_READ | I2C_MSG_STOP | I2C_MSG_RESTART},
    };
    return transfer(self, msgs, 2, addr);
}
