/*
 * The chip's side of the broker's tables: the GPIO ports and the bus and PWM
 * instances in the order they are tried. No instance is tied to fixed pins on
 * this board (every one is routed at run time), and no pad is reserved.
 */
#include "ports/zephyr-tn/internal-modules/iobroker.h"

const struct device* const iobroker_gpio_port_devices[] = {DEVICE_DT_GET(gpio0), DEVICE_DT_GET(gpio1)};
const uint8_t iobroker_gpio_port_indexes[] = {0, 1};
const uint32_t iobroker_gpio_port_addrs[] = {0x50000000, 0x50000300};
const size_t iobroker_gpio_port_count = 2;

const uint16_t* const iobroker_reserved_pads = nullptr;
const size_t iobroker_reserved_pads_count = 0;

#define IOBROKER_INSTANCE(label, reg) {DEVICE_DT_GET(label), (reg), PINCTRL_DT_DEV_CONFIG_GET(label), nullptr, 0}

const iobroker_instance_t iobroker_i2c_buses[] = {
    IOBROKER_INSTANCE(i2c1, 0x40004000),
    IOBROKER_INSTANCE(i2c0, 0x40003000),
};
iobroker_state_t iobroker_i2c_bus_states[2];
const size_t iobroker_i2c_bus_count = 2;

const iobroker_instance_t iobroker_spi_buses[] = {
    IOBROKER_INSTANCE(spi3, 0x4002F000),
    IOBROKER_INSTANCE(spi2, 0x40023000),
};
iobroker_state_t iobroker_spi_bus_states[2];
const size_t iobroker_spi_bus_count = 2;

const iobroker_instance_t iobroker_uart_buses[] = {
    IOBROKER_INSTANCE(uart1, 0x40028000),
    IOBROKER_INSTANCE(uart0, 0x40002000),
};
iobroker_state_t iobroker_uart_bus_states[2];
const size_t iobroker_uart_bus_count = 2;

const iobroker_instance_t iobroker_pwm_instances[] = {
    IOBROKER_INSTANCE(pwm3, 0x4002D000),
    IOBROKER_INSTANCE(pwm2, 0x40022000),
    IOBROKER_INSTANCE(pwm1, 0x40021000),
    IOBROKER_INSTANCE(pwm0, 0x4001C000),
};
iobroker_state_t iobroker_pwm_instance_states[4];
const size_t iobroker_pwm_instance_count = 4;
