// Pin control: which pads a peripheral's lines use. A pin-select word is
// this chip's encoding: bits 24-31 the line's function, bits 0-8 the GPIO
// pad (0x1FF when the line is disconnected), bits 9-10 the pull, bit 15 the
// low-power (sleep) flag and bit 17 an output flag carried on driven lines,
// which this chip's pin control does not act on. A device's configuration
// holds its states (default, sleep); a driver applies one at its init and
// the firmware may replace them at run time (dynamic pin control).
#pragma once

#include <stdint.h>

extern "C" {

typedef uint32_t pinctrl_soc_pin_t;

#define NRF_FUN_POS 24u
#define NRF_PIN_MSK 0x1FFu
#define NRF_PIN_DISCONNECTED 0x1FFu
#define NRF_PULL_POS 9u
#define NRF_PULL_NONE 0u
#define NRF_PULL_DOWN 1u
#define NRF_PULL_UP 3u
#define NRF_LP_POS 15u
#define NRF_OUTPUT_POS 17u
#define NRF_GET_FUN(word) (((word) >> NRF_FUN_POS) & 0xFFu)
#define NRF_GET_PIN(word) ((word) & NRF_PIN_MSK)
#define NRF_GET_PULL(word) (((word) >> NRF_PULL_POS) & 3u)
#define NRF_GET_LP(word) (((word) >> NRF_LP_POS) & 1u)

#define NRF_FUN_UART_TX 0u
#define NRF_FUN_UART_RX 1u
#define NRF_FUN_UART_RTS 2u
#define NRF_FUN_UART_CTS 3u
#define NRF_FUN_SPIM_SCK 4u
#define NRF_FUN_SPIM_MOSI 5u
#define NRF_FUN_SPIM_MISO 6u
#define NRF_FUN_TWIM_SCL 11u
#define NRF_FUN_TWIM_SDA 12u
#define NRF_FUN_PWM_OUT0 22u
#define NRF_FUN_PWM_OUT1 23u
#define NRF_FUN_PWM_OUT2 24u
#define NRF_FUN_PWM_OUT3 25u

#define PINCTRL_STATE_DEFAULT 0u
#define PINCTRL_STATE_SLEEP 1u

struct pinctrl_state {
    const pinctrl_soc_pin_t* pins;
    uint8_t pin_cnt;
    uint8_t id;
};

struct pinctrl_dev_config {
    uint32_t reg;  // the peripheral's register base
    const struct pinctrl_state* states;
    uint8_t state_cnt;
};

// Configures `pin_cnt` lines of the peripheral at `reg`.
int pinctrl_configure_pins(const pinctrl_soc_pin_t* pins, uint8_t pin_cnt, uintptr_t reg);
// Applies the state of that id: -ENOENT when the configuration has none.
int pinctrl_apply_state(const struct pinctrl_dev_config* config, uint8_t id);
// Replaces the configuration's states with `states` (kept by pointer), which
// must have the same count and ids in the same order (-EINVAL otherwise).
int pinctrl_update_states(struct pinctrl_dev_config* config, const struct pinctrl_state* states,
                          uint8_t state_cnt);

// The chip's configurations by node label.
#define PINCTRL_DT_DEV_CONFIG_GET(label) (&tn_pinctrl_##label)
extern struct pinctrl_dev_config tn_pinctrl_i2c0, tn_pinctrl_i2c1, tn_pinctrl_spi2, tn_pinctrl_spi3,
    tn_pinctrl_uart0, tn_pinctrl_uart1, tn_pinctrl_pwm0, tn_pinctrl_pwm1, tn_pinctrl_pwm2, tn_pinctrl_pwm3;
}
