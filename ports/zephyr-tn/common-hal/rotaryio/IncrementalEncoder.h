// The encoder's record on this port: two GPIO lines with an edge callback each.
#pragma once

#include <atomic>
#include <cstdint>

#include "py/obj.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "zephyr/drivers/gpio.h"

struct rotaryio_incrementalencoder_obj_t;

// The driver's callback record and the encoder it belongs to.
struct rotaryio_gpio_callback_t {
    gpio_callback callback;
    rotaryio_incrementalencoder_obj_t* encoder;
};

struct rotaryio_incrementalencoder_obj_t {
    qx_obj_base_t base;
    const mcu_pin_obj_t* pin_a;  // null once de-initialised
    const mcu_pin_obj_t* pin_b;
    const struct device* port_a;
    uint8_t number_a;
    const struct device* port_b;
    uint8_t number_b;
    rotaryio_gpio_callback_t callback_a;
    rotaryio_gpio_callback_t callback_b;
    // Written by the edge callback (interrupt context), read by the program.
    uint8_t state;  // A in bit 1, B in bit 0
    int8_t sub_count;
    std::atomic<int8_t> divisor;
    std::atomic<qx_int_t> position;
};
