/*
 * The GPIO driver calls: the interface's own work (active-low inversion,
 * logical initial levels, the port's inversion mask) done here, the pins
 * themselves forwarded to the port model.
 */
#include "zephyr/drivers/gpio.h"

#include "sim/board/chip/gpio_port.h"
#include "zephyr/rtos_errno.h"

namespace {

int port_of(const device* dev) {
    return static_cast<const tn_gpio_port_data*>(dev->data)->port;
}

// Views the same dev->data as port_of through another type, so the port's record must begin with
// its gpio_driver_data. The reference lets gpio_pin_configure change the mask in place.
gpio_port_pins_t& invert_of(const device* dev) {
    return static_cast<gpio_driver_data*>(dev->data)->invert;
}

// A logical initial level becomes a raw one: swapped for an active-low pin.
gpio_flags_t raw_flags(gpio_flags_t flags) {
    // With no logical request, an active-high pin or no initial level, the level bits are already
    // right and just the logical marker is dropped.
    if ((flags & GPIO_OUTPUT_INIT_LOGICAL) == 0 || (flags & GPIO_ACTIVE_LOW) == 0 ||
        (flags & (GPIO_OUTPUT_INIT_LOW | GPIO_OUTPUT_INIT_HIGH)) == 0) {
        return flags & ~GPIO_OUTPUT_INIT_LOGICAL;
    }
    // The XOR flips both level bits: an active-low pin asked to start logically high has INIT_HIGH
    // set and leaves with INIT_LOW instead.
    return (flags ^ (GPIO_OUTPUT_INIT_LOW | GPIO_OUTPUT_INIT_HIGH)) & ~GPIO_OUTPUT_INIT_LOGICAL;
}

}  // namespace

int gpio_pin_configure(const device* port, gpio_pin_t pin, gpio_flags_t flags) {
    // The model goes first, so a refused configuration leaves the pin's old inversion in place.
    int err = tn_gpio_model_configure(port_of(port), pin, raw_flags(flags));
    if (err != 0) {
        return err;
    }
    // Each successful call decides the inversion anew: configuring a pin again without
    // GPIO_ACTIVE_LOW makes it active-high. pin must be below 32 for the shift.
    if ((flags & GPIO_ACTIVE_LOW) != 0) {
        invert_of(port) |= 1u << pin;
    } else {
        invert_of(port) &= ~(1u << pin);
    }
    return 0;
}

int gpio_port_get_raw(const device* port, gpio_port_value_t* value) {
    return tn_gpio_model_read(port_of(port), value);
}

int gpio_port_get(const device* port, gpio_port_value_t* value) {
    int err = gpio_port_get_raw(port, value);
    // The mask is applied to a successful read and no other. Raw 0b0101 with pin 0 inverted
    // becomes 0b0100.
    if (err == 0) {
        *value ^= invert_of(port);
    }
    return err;
}

int gpio_port_set_masked_raw(const device* port, gpio_port_pins_t mask, gpio_port_value_t value) {
    return tn_gpio_model_write(port_of(port), mask, value);
}

// pins is both the mask and the value, so each selected bit is written as 1; the clear call below
// passes 0 for the value instead.
int gpio_port_set_bits_raw(const device* port, gpio_port_pins_t pins) {
    return gpio_port_set_masked_raw(port, pins, pins);
}

int gpio_port_clear_bits_raw(const device* port, gpio_port_pins_t pins) {
    return gpio_port_set_masked_raw(port, pins, 0);
}

// Needs no inversion mask, since flipping the raw level flips the logical one too.
int gpio_port_toggle_bits(const device* port, gpio_port_pins_t pins) {
    return tn_gpio_model_toggle(port_of(port), pins);
}

int gpio_pin_get_raw(const device* port, gpio_pin_t pin) {
    gpio_port_value_t v = 0;
    int err = gpio_port_get_raw(port, &v);
    return err != 0 ? err : static_cast<int>((v >> pin) & 1);
}

int gpio_pin_get(const device* port, gpio_pin_t pin) {
    int raw = gpio_pin_get_raw(port, pin);
    // A negative raw is an error code and must be passed on before the XOR, which would corrupt it
    // for an inverted pin.
    return raw < 0 ? raw : raw ^ static_cast<int>((invert_of(port) >> pin) & 1);
}

int gpio_pin_set_raw(const device* port, gpio_pin_t pin, int value) {
    return value != 0 ? gpio_port_set_bits_raw(port, 1u << pin) : gpio_port_clear_bits_raw(port, 1u << pin);
}

int gpio_pin_set(const device* port, gpio_pin_t pin, int value) {
    bool inverted = ((invert_of(port) >> pin) & 1) != 0;
    // value is reduced to a truth value first, so any nonzero counts as active. On an inverted
    // pin, 5 gives true != true, hence raw 0.
    return gpio_pin_set_raw(port, pin, (value != 0) != inverted ? 1 : 0);
}

int gpio_pin_interrupt_configure(const device* port, gpio_pin_t pin, gpio_flags_t flags) {
    return tn_gpio_model_interrupt(port_of(port), pin, flags);
}

// Fills in the record without touching a port; gpio_add_callback is what hands it to one.
void gpio_init_callback(gpio_callback* callback, gpio_callback_handler_t handler, gpio_port_pins_t pin_mask) {
    callback->next = nullptr;
    callback->handler = handler;
    callback->pin_mask = pin_mask;
}

int gpio_add_callback(const device* port, gpio_callback* callback) {
    return tn_gpio_model_callback(port_of(port), callback, true);
}

int gpio_remove_callback(const device* port, gpio_callback* callback) {
    return tn_gpio_model_callback(port_of(port), callback, false);
}
