// The GPIO driver interface: pins of a port configured by flag words, raw
// and logical port reads and writes, and edge or level interrupts delivered
// to callbacks in interrupt context. Flag values are the RTOS's encoding.
// Every call may be made from interrupt context.
#pragma once

#include <stdint.h>

#include "zephyr/device.h"

extern "C" {

typedef uint8_t gpio_pin_t;
typedef uint32_t gpio_flags_t;
typedef uint32_t gpio_port_pins_t;
typedef uint32_t gpio_port_value_t;

// Polarity is one bit: active high is its absence, so ORing GPIO_ACTIVE_HIGH in cannot undo an
// active-low flag.
#define GPIO_ACTIVE_LOW (1u << 0)
#define GPIO_ACTIVE_HIGH 0u
#define GPIO_SINGLE_ENDED (1u << 1)
#define GPIO_LINE_OPEN_DRAIN (1u << 2)
// Open drain and open source share the single-ended bit and differ only in GPIO_LINE_OPEN_DRAIN,
// so telling them apart takes a test of both bits.
#define GPIO_OPEN_DRAIN (GPIO_SINGLE_ENDED | GPIO_LINE_OPEN_DRAIN)
#define GPIO_OPEN_SOURCE GPIO_SINGLE_ENDED
#define GPIO_PULL_UP (1u << 4)
#define GPIO_PULL_DOWN (1u << 5)
#define GPIO_INPUT (1u << 16)
#define GPIO_OUTPUT (1u << 17)
#define GPIO_OUTPUT_INIT_LOW (1u << 18)
#define GPIO_OUTPUT_INIT_HIGH (1u << 19)
#define GPIO_OUTPUT_INIT_LOGICAL (1u << 20)
#define GPIO_OUTPUT_LOW (GPIO_OUTPUT | GPIO_OUTPUT_INIT_LOW)
#define GPIO_OUTPUT_HIGH (GPIO_OUTPUT | GPIO_OUTPUT_INIT_HIGH)
// The logical bit makes the initial level follow the pin's polarity: on an active-low pin,
// inactive starts the line physically high, whereas GPIO_OUTPUT_LOW starts it low whatever the
// polarity.
#define GPIO_OUTPUT_INACTIVE (GPIO_OUTPUT | GPIO_OUTPUT_INIT_LOW | GPIO_OUTPUT_INIT_LOGICAL)
#define GPIO_OUTPUT_ACTIVE (GPIO_OUTPUT | GPIO_OUTPUT_INIT_HIGH | GPIO_OUTPUT_INIT_LOGICAL)
#define GPIO_DISCONNECTED 0u

#define GPIO_INT_DISABLE (1u << 21)
#define GPIO_INT_ENABLE (1u << 22)
#define GPIO_INT_LEVELS_LOGICAL (1u << 23)
#define GPIO_INT_EDGE (1u << 24)
// These two bits take their meaning from GPIO_INT_EDGE: with it they select the falling and rising
// edges, without it the low and high levels.
#define GPIO_INT_LOW_0 (1u << 25)
#define GPIO_INT_HIGH_1 (1u << 26)
#define GPIO_INT_EDGE_RISING (GPIO_INT_ENABLE | GPIO_INT_EDGE | GPIO_INT_HIGH_1)
#define GPIO_INT_EDGE_FALLING (GPIO_INT_ENABLE | GPIO_INT_EDGE | GPIO_INT_LOW_0)
#define GPIO_INT_EDGE_BOTH (GPIO_INT_ENABLE | GPIO_INT_EDGE | GPIO_INT_LOW_0 | GPIO_INT_HIGH_1)
#define GPIO_INT_LEVEL_LOW (GPIO_INT_ENABLE | GPIO_INT_LOW_0)
#define GPIO_INT_LEVEL_HIGH (GPIO_INT_ENABLE | GPIO_INT_HIGH_1)
// Logical levels follow the polarity, so on an active-low pin this triggers on the physical
// falling edge.
#define GPIO_INT_EDGE_TO_ACTIVE (GPIO_INT_ENABLE | GPIO_INT_LEVELS_LOGICAL | GPIO_INT_EDGE | GPIO_INT_HIGH_1)
#define GPIO_INT_EDGE_TO_INACTIVE (GPIO_INT_ENABLE | GPIO_INT_LEVELS_LOGICAL | GPIO_INT_EDGE | GPIO_INT_LOW_0)

// Every port's data begins with this: bit n set when pin n is active low.
struct gpio_driver_data {
    // Logical and raw values differ by an XOR with this mask: raw 0b101 with invert 0b100 reads as
    // logical 0b001.
    gpio_port_pins_t invert;
};

struct gpio_callback;
typedef void (*gpio_callback_handler_t)(const struct device* port, struct gpio_callback* cb, gpio_port_pins_t pins);

struct gpio_callback {
    // The link lives inside the caller's structure, so that must stay in place while registered
    // and can be on only one list at a time.
    struct gpio_callback* next;  // the driver's list
    gpio_callback_handler_t handler;
    gpio_port_pins_t pin_mask;
};

int gpio_pin_configure(const struct device* port, gpio_pin_t pin, gpio_flags_t flags);
int gpio_port_get_raw(const struct device* port, gpio_port_value_t* value);
int gpio_port_get(const struct device* port, gpio_port_value_t* value);
// Only pins in `mask` change: mask 0b11 with value 0b01 drives pin 0 high and pin 1 low, leaving
// the others alone.
int gpio_port_set_masked_raw(const struct device* port, gpio_port_pins_t mask, gpio_port_value_t value);
int gpio_port_set_bits_raw(const struct device* port, gpio_port_pins_t pins);
int gpio_port_clear_bits_raw(const struct device* port, gpio_port_pins_t pins);
int gpio_port_toggle_bits(const struct device* port, gpio_port_pins_t pins);
int gpio_pin_get_raw(const struct device* port, gpio_pin_t pin);
int gpio_pin_get(const struct device* port, gpio_pin_t pin);
int gpio_pin_set_raw(const struct device* port, gpio_pin_t pin, int value);
int gpio_pin_set(const struct device* port, gpio_pin_t pin, int value);
int gpio_pin_interrupt_configure(const struct device* port, gpio_pin_t pin, gpio_flags_t flags);
// Fill the structure with this before gpio_add_callback links it into a port's list.
void gpio_init_callback(struct gpio_callback* callback, gpio_callback_handler_t handler, gpio_port_pins_t pin_mask);
int gpio_add_callback(const struct device* port, struct gpio_callback* callback);
int gpio_remove_callback(const struct device* port, struct gpio_callback* callback);
}
