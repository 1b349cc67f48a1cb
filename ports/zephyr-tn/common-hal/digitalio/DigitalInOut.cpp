/*
 * DigitalInOut on the GPIO driver. The line is claimed from the broker at
 * construction and given back (disconnected) at deinit. Open drain is asked
 * of the driver; a driver that refuses it (-ENOTSUP) gets it emulated: a 1
 * releases the line (input), a 0 drives it low, while `value` keeps the
 * logical level written. Driver failures go to the kernel log and show only
 * through the results the Python layer turns into errors.
 */
#include "shared-bindings/digitalio/DigitalInOut.h"

#include "ports/zephyr-tn/internal-modules/iobroker.h"
#include "zephyr/drivers/gpio.h"
#include "zephyr/rtos_errno.h"
#include "zephyr/sys/printk.h"

namespace {

using self_t = digitalio_digitalinout_obj_t;

gpio_port_pins_t bit(const self_t* self) {
    return 1u << self->number;
}

int configure(const self_t* self, gpio_flags_t flags) {
    return gpio_pin_configure(self->port, self->number, flags);
}

gpio_flags_t input_flags(digitalio_pull_t pull) {
    // Any value other than up or down gives a plain input without a pull.
    return pull == PULL_UP ? (GPIO_INPUT | GPIO_PULL_UP) : pull == PULL_DOWN ? (GPIO_INPUT | GPIO_PULL_DOWN) : GPIO_INPUT;
}

bool active_low(const self_t* self) {
    // The driver keeps a mask of its active-low lines. The raw port calls used in this file ignore
    // it, so the inversion is applied by hand.
    return (static_cast<const gpio_driver_data*>(self->port->data)->invert & bit(self)) != 0;
}

void release(self_t* self) {
    iobroker_gpio_release(self->port, self->number);
    self->pin = nullptr;
}

}  // namespace

digitalinout_result_t common_hal_digitalio_digitalinout_construct(self_t* self, const mcu_pin_obj_t* pin) {
    // The broker fills in the port and the line number that later calls use. Whatever its reason
    // for refusing, the caller sees a busy pin.
    if (iobroker_gpio_allocate(pin->package_pin, &self->port, &self->number) != 0) {
        return DIGITALINOUT_PIN_BUSY;
    }
    // The line is claimed from here on, so each failure below releases it before returning, which
    // also sets the pin back to null.
    self->pin = pin;
    if (!device_is_ready(self->port)) {
        printk("Port device not ready\n");
        release(self);
        return DIGITALINOUT_PIN_BUSY;
    }
    if (configure(self, GPIO_INPUT) != 0) {
        release(self);
        return DIGITALINOUT_PIN_BUSY;
    }
    // The fields record what the driver was just told: an input without a pull.
    self->direction = DIRECTION_INPUT;
    self->value = false;
    self->drive_mode = DRIVE_MODE_PUSH_PULL;
    self->fake_open_drain = false;
    self->pull = PULL_NONE;
    return DIGITALINOUT_OK;
}

bool common_hal_digitalio_digitalinout_deinited(const self_t* self) {
    return self->pin == nullptr;
}

void common_hal_digitalio_digitalinout_deinit(self_t* self) {
    if (self->pin != nullptr) {
        release(self);
    }
}

digitalinout_result_t common_hal_digitalio_digitalinout_switch_to_input(self_t* self, digitalio_pull_t pull) {
    self->direction = DIRECTION_INPUT;
    common_hal_digitalio_digitalinout_set_pull(self, pull);
    return DIGITALINOUT_OK;
}

digitalinout_result_t common_hal_digitalio_digitalinout_switch_to_output(self_t* self, bool value,
                                                                         digitalio_drive_mode_t drive_mode) {
    self->direction = DIRECTION_OUTPUT;
    // Stored before the drive mode is set, because that call takes the starting level from this
    // field. The line then becomes an output at the wanted level instead of showing the old one
    // first.
    self->value = value;
    common_hal_digitalio_digitalinout_set_drive_mode(self, drive_mode);
    common_hal_digitalio_digitalinout_set_value(self, value);
    return DIGITALINOUT_OK;
}

digitalio_direction_t common_hal_digitalio_digitalinout_get_direction(const self_t* self) {
    return self->direction;
}

void common_hal_digitalio_digitalinout_set_value(self_t* self, bool value) {
    int err;
    if (self->fake_open_drain) {
        err = configure(self, value ? GPIO_INPUT : GPIO_OUTPUT_LOW);
    } else if (value != active_low(self)) {
        // Reached when the level and the inversion differ: true on an active-high line, or false
        // on an active-low one. True on an active-low line takes the other branch and pulls it
        // low.
        err = gpio_port_set_bits_raw(self->port, bit(self));
    } else {
        err = gpio_port_clear_bits_raw(self->port, bit(self));
    }
    if (err != 0) {
        printk("Failed to set value %d\n", err);
    }
    // Kept even after a driver failure, so reading an output back gives the level last asked for.
    self->value = value;
}

bool common_hal_digitalio_digitalinout_get_value(const self_t* self) {
    // An output reports the level written, not the line itself: with open drain, true is returned
    // even while another device holds the line low.
    if (self->direction == DIRECTION_OUTPUT) {
        return self->value;
    }
    gpio_port_value_t raw;
    // A failed read cannot be told from a low level, as both give false.
    if (gpio_port_get_raw(self->port, &raw) != 0) {
        return false;
    }
    // The exclusive or flips the active-low lines before this one is picked out: a raw 1 on an
    // inverted line reads as false.
    return ((raw ^ static_cast<const gpio_driver_data*>(self->port->data)->invert) & bit(self)) != 0;
}

digitalinout_result_t common_hal_digitalio_digitalinout_set_drive_mode(self_t* self,
                                                                       digitalio_drive_mode_t drive_mode) {
    // The level last written carries over, so changing the mode of an output does not change its
    // value.
    gpio_flags_t flags = self->value ? GPIO_OUTPUT_HIGH : GPIO_OUTPUT_LOW;
    if (drive_mode == DRIVE_MODE_OPEN_DRAIN) {
        flags |= GPIO_OPEN_DRAIN;
    }
    int err = configure(self, flags);
    if (err == 0) {
        // The driver handles the mode itself now, so later writes go back to the port's set and
        // clear calls.
        self->fake_open_drain = false;
        self->drive_mode = drive_mode;
        return DIGITALINOUT_OK;
    }
    // Only a refusal of open drain as unsupported is emulated. After any other error the recorded
    // mode and the emulation flag stay as they were.
    if (err == -ZEPHYR_ENOTSUP && drive_mode == DRIVE_MODE_OPEN_DRAIN) {
        self->fake_open_drain = true;
        self->drive_mode = drive_mode;
        // The refused call did not put the line in the wanted state. The flag is already set, so
        // this takes the emulated branch and applies the stored level: input for true, driven low
        // for false.
        common_hal_digitalio_digitalinout_set_value(self, self->value);
        return DIGITALINOUT_OK;
    }
    printk("Failed to set drive mode %d\n", err);
    return DIGITALINOUT_PIN_BUSY;
}

digitalio_drive_mode_t common_hal_digitalio_digitalinout_get_drive_mode(const self_t* self) {
    return self->drive_mode;
}

digitalinout_result_t common_hal_digitalio_digitalinout_set_pull(self_t* self, digitalio_pull_t pull) {
    // The pull is recorded only once the driver has accepted it, so after a refusal the getter
    // still gives the earlier one.
    if (configure(self, input_flags(pull)) != 0) {
        return DIGITALINOUT_INVALID_PULL;
    }
    self->pull = pull;
    return DIGITALINOUT_OK;
}

digitalio_pull_t common_hal_digitalio_digitalinout_get_pull(const self_t* self) {
    return self->pull;
}
