// The chip's two GPIO ports (P0 with 32 pins, P1 with 16) as a model over
// the pads: a pin's configuration becomes the chip's drive on its pad, its
// input reads the pad's level, and level changes raise the pin's interrupt
// on the dispatcher. The driver calls (sim/rtos/gpio.cpp) forward here; the
// knobs let tests make the driver fail as a real one can.
#pragma once

#include <cstdint>

#include "zephyr/drivers/gpio.h"

struct tn_gpio_port_data {
    gpio_driver_data common;  // first, as the driver interface expects
    uint8_t port;
};
extern tn_gpio_port_data tn_gpio_data[2];

constexpr int tn_gpio_ports = 2;
constexpr int tn_gpio_pins_of(int port) {
    return port == 0 ? 32 : 16;
}

// The model's calls (raw levels, no active-low inversion); negative RTOS codes.
int tn_gpio_model_configure(int port, gpio_pin_t pin, gpio_flags_t flags);
int tn_gpio_model_read(int port, gpio_port_value_t* value);
// Called on the reading thread before each read of a port's input register
// (a part whose pad changes with how long it is watched, such as a touch
// pad's charge, counts reads as the chip's bus cycles).
using tn_gpio_read_listener = void (*)(void* ctx, int port);
void tn_gpio_read_listen(tn_gpio_read_listener fn, void* ctx);
int tn_gpio_model_write(int port, gpio_port_pins_t mask, gpio_port_value_t value);
int tn_gpio_model_toggle(int port, gpio_port_pins_t pins);
int tn_gpio_model_interrupt(int port, gpio_pin_t pin, gpio_flags_t flags);
int tn_gpio_model_callback(int port, gpio_callback* cb, bool add);

// The flags a pin was last configured with, and the port's output register.
gpio_flags_t tn_gpio_flags(int port, gpio_pin_t pin);
gpio_port_value_t tn_gpio_output(int port);

// Error injection. The calls that can be made to fail:
enum class tn_gpio_call : uint8_t { configure, read, write, interrupt, callback };
// The next call of that kind on that port answers `err` (0 clears it).
void tn_gpio_fail_next(int port, tn_gpio_call call, int err);
// The port refuses open drain with -ENOTSUP.
void tn_gpio_refuse_open_drain(int port, bool refuse);
// The port has no callback support: adding or removing one and configuring
// an interrupt answer -ENOSYS.
void tn_gpio_no_callbacks(int port, bool none);
// Every pin back to its reset state, knobs off, callbacks forgotten (tests).
void tn_gpio_reset();
