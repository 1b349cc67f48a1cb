/*
 * The broker: the port's one owner of pins and peripheral instances. Pin
 * objects carry the module package's pad numbers (package pins); the broker
 * translates them to the chip's pads and GPIO lines, keeps fixed claim
 * tables, picks a free bus or PWM instance in a fixed order and routes it to
 * the requested pins through pin control at run time. It never raises:
 * results are 0 or a negative RTOS error code (or a bool). Main thread only;
 * it has no lock.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "zephyr/device.h"
#include "zephyr/drivers/gpio.h"
#include "zephyr/drivers/pinctrl.h"

using package_pin_t = uint16_t;
// "No pin" in every numbering.
constexpr uint16_t IOBROKER_NO_PIN = 0xFFFF;

struct iobroker_package_pin_t {
    uint16_t package_pin;
    uint16_t soc_pad;
    uint16_t gpio_pad;  // IOBROKER_NO_PIN: a pad without GPIO
};
extern const iobroker_package_pin_t iobroker_package_pins[];
extern const size_t iobroker_package_pin_count;

extern const struct device* const iobroker_gpio_port_devices[];
extern const uint8_t iobroker_gpio_port_indexes[];
extern const uint32_t iobroker_gpio_port_addrs[];
extern const size_t iobroker_gpio_port_count;

extern const uint16_t* const iobroker_reserved_pads;
extern const size_t iobroker_reserved_pads_count;

constexpr size_t IOBROKER_GPIO_CLAIMS = 32;
constexpr size_t IOBROKER_ANALOG_CLAIMS = 16;
constexpr size_t IOBROKER_MAX_LINES = 4;

struct iobroker_instance_t {
    const struct device* dev;
    uint32_t reg_addr;
    struct pinctrl_dev_config* pcfg;
    const uint32_t* dt_psels;  // fixed pin selections, or null
    uint8_t dt_psel_count;
};

struct iobroker_state_t {
    uint32_t default_pins[IOBROKER_MAX_LINES];
    uint32_t sleep_pins[IOBROKER_MAX_LINES];
    struct pinctrl_state states[2];
    bool in_use;
    bool routed;
    uint16_t pins[IOBROKER_MAX_LINES];
    uint8_t pin_count;
    uint32_t frequency;
    bool exclusive;
    uint8_t channels_used;
};

extern const iobroker_instance_t iobroker_i2c_buses[];
extern iobroker_state_t iobroker_i2c_bus_states[];
extern const size_t iobroker_i2c_bus_count;
extern const iobroker_instance_t iobroker_spi_buses[];
extern iobroker_state_t iobroker_spi_bus_states[];
extern const size_t iobroker_spi_bus_count;
extern const iobroker_instance_t iobroker_uart_buses[];
extern iobroker_state_t iobroker_uart_bus_states[];
extern const size_t iobroker_uart_bus_count;
extern const iobroker_instance_t iobroker_pwm_instances[];
extern iobroker_state_t iobroker_pwm_instance_states[];
extern const size_t iobroker_pwm_instance_count;

// Lookups.
int iobroker_package_pin_soc_pad(uint16_t package_pin, uint16_t* soc_pad);
int iobroker_pad_gpio(uint16_t soc_pad, uint16_t* gpio_pad);
int iobroker_gpio_split(uint16_t gpio_pad, const struct device** port, uint8_t* pin);
bool iobroker_pin_in_use(uint16_t package_pin);

// GPIO lines.
int iobroker_gpio_allocate(uint16_t package_pin, const struct device** port, uint8_t* pin);
bool iobroker_gpio_release(const struct device* port, uint8_t pin);
void iobroker_gpio_pad_quiesce(uint16_t soc_pad);

// Analog inputs.
bool iobroker_analog_channel_in_use(const struct device* dev, uint8_t channel);
int iobroker_analog_claim_add(uint16_t package_pin, const struct device* dev, uint8_t channel);
bool iobroker_analog_claim_remove(const struct device* dev, uint8_t channel, uint16_t* soc_pad);
int iobroker_adc_allocate(uint16_t package_pin, const struct device** dev, uint8_t* channel, uint8_t* input);
bool iobroker_adc_release(const struct device* dev, uint8_t channel);
int iobroker_dac_allocate(uint16_t package_pin, const struct device** dev, uint8_t* channel, uint8_t* input);
bool iobroker_dac_release(const struct device* dev, uint8_t channel);

// Bus instances. The caller initialises the device afterwards (device_init;
// -EALREADY counts as success) and has stopped using it before a release.
int iobroker_i2c_allocate(uint16_t sda, uint16_t scl, const struct device** dev);
int iobroker_spi_allocate(uint16_t clock, uint16_t mosi, uint16_t miso, const struct device** dev);
int iobroker_uart_allocate(uint16_t tx, uint16_t rx, uint16_t rts, uint16_t cts, const struct device** dev);
int iobroker_pwm_channel_allocate(uint16_t package_pin, uint32_t frequency, bool exclusive, const struct device** dev,
                                  uint32_t* channel);
bool iobroker_pwm_channel_release(const struct device* dev, uint32_t channel);
// De-initialises the instance of `dev` and frees it; its former `routed`.
bool iobroker_release(const struct device* dev);
