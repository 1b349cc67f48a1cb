// The interrupt-driven UART interface the firmware's serial objects use. On
// this board the USB CDC ACM functions are such UARTs: their "interrupt"
// callback runs on the system work queue, the FIFO calls move bytes to and
// from the USB host, and polled output waits for the host only while the
// port's flow control is on (otherwise bytes that do not fit are dropped).
#pragma once

#include <cstdint>

#include "zephyr/device.h"

using uart_irq_callback_user_data_t = void (*)(const device* dev, void* user_data);

enum uart_config_parity : uint8_t { UART_CFG_PARITY_NONE = 0, UART_CFG_PARITY_ODD = 1, UART_CFG_PARITY_EVEN = 2 };
enum uart_config_stop_bits : uint8_t { UART_CFG_STOP_BITS_1 = 1, UART_CFG_STOP_BITS_2 = 3 };
enum uart_config_data_bits : uint8_t { UART_CFG_DATA_BITS_8 = 3 };
enum uart_config_flow_control : uint8_t { UART_CFG_FLOW_CTRL_NONE = 0, UART_CFG_FLOW_CTRL_RTS_CTS = 1 };

struct uart_config {
    uint32_t baudrate;
    uint8_t parity;
    uint8_t stop_bits;
    uint8_t data_bits;
    uint8_t flow_ctrl;
};

enum uart_line_ctrl : uint32_t {
    UART_LINE_CTRL_BAUD_RATE = 1u << 0,
    UART_LINE_CTRL_RTS = 1u << 1,
    UART_LINE_CTRL_DTR = 1u << 2,
    UART_LINE_CTRL_DCD = 1u << 3,
    UART_LINE_CTRL_DSR = 1u << 4,
};

int uart_irq_callback_user_data_set(const device* dev, uart_irq_callback_user_data_t cb, void* user_data);
int uart_irq_update(const device* dev);
void uart_irq_rx_enable(const device* dev);
void uart_irq_rx_disable(const device* dev);
void uart_irq_tx_enable(const device* dev);
void uart_irq_tx_disable(const device* dev);
// 1 when a byte waits in the receive FIFO, 0 when none, negative when the
// driver cannot tell.
int uart_irq_rx_ready(const device* dev);
int uart_irq_tx_ready(const device* dev);
// Byte counts moved (0 when none), or a negative error.
int uart_fifo_read(const device* dev, uint8_t* rx_data, int size);
int uart_fifo_fill(const device* dev, const uint8_t* tx_data, int size);
void uart_poll_out(const device* dev, unsigned char out_char);
int uart_configure(const device* dev, const uart_config* cfg);
int uart_config_get(const device* dev, uart_config* cfg);
int uart_line_ctrl_get(const device* dev, uint32_t ctrl, uint32_t* val);
