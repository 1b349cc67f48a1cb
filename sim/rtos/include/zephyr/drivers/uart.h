/*
 * The interrupt-driven UART interface the firmware's serial objects use.
 * Every call goes through the operations table of the device's driver
 * (`api`), so the USB CDC ACM ports and the chip's UARTEs are two drivers
 * behind one interface. An operation the driver lacks answers -ENOSYS (calls
 * that return nothing do nothing).
 *
 * The CDC ACM ports' "interrupt" callback runs on the system work queue and
 * their line settings are the host's; the UARTEs' callback runs in interrupt
 * context and they move bits on their pads at the configured line settings.
 */
#pragma once

#include <stdint.h>

#include "zephyr/device.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*uart_irq_callback_user_data_t)(const struct device* dev, void* user_data);

enum uart_config_parity {
    UART_CFG_PARITY_NONE = 0,
    UART_CFG_PARITY_ODD = 1,
    UART_CFG_PARITY_EVEN = 2,
    UART_CFG_PARITY_MARK = 3,
    UART_CFG_PARITY_SPACE = 4,
};

enum uart_config_stop_bits {
    UART_CFG_STOP_BITS_0_5 = 0,
    UART_CFG_STOP_BITS_1 = 1,
    UART_CFG_STOP_BITS_1_5 = 2,
    UART_CFG_STOP_BITS_2 = 3,
};

enum uart_config_data_bits {
    UART_CFG_DATA_BITS_5 = 0,
    UART_CFG_DATA_BITS_6 = 1,
    UART_CFG_DATA_BITS_7 = 2,
    UART_CFG_DATA_BITS_8 = 3,
    UART_CFG_DATA_BITS_9 = 4,
};

enum uart_config_flow_control {
    UART_CFG_FLOW_CTRL_NONE = 0,
    UART_CFG_FLOW_CTRL_RTS_CTS = 1,
    UART_CFG_FLOW_CTRL_DTR_DSR = 2,
};

struct uart_config {
    uint32_t baudrate;
    uint8_t parity;
    uint8_t stop_bits;
    uint8_t data_bits;
    uint8_t flow_ctrl;
};

enum uart_line_ctrl {
    UART_LINE_CTRL_BAUD_RATE = 1 << 0,
    UART_LINE_CTRL_RTS = 1 << 1,
    UART_LINE_CTRL_DTR = 1 << 2,
    UART_LINE_CTRL_DCD = 1 << 3,
    UART_LINE_CTRL_DSR = 1 << 4,
};

// Receive errors as uart_err_check reports them (a bit mask).
enum uart_rx_stop_reason {
    UART_ERROR_OVERRUN = 1 << 0,
    UART_ERROR_PARITY = 1 << 1,
    UART_ERROR_FRAMING = 1 << 2,
    UART_BREAK = 1 << 3,
};

// A driver's operations; any may be null.
struct uart_driver_api {
    int (*poll_in)(const struct device* dev, unsigned char* p_char);
    void (*poll_out)(const struct device* dev, unsigned char out_char);
    int (*err_check)(const struct device* dev);
    int (*configure)(const struct device* dev, const struct uart_config* cfg);
    int (*config_get)(const struct device* dev, struct uart_config* cfg);
    int (*fifo_fill)(const struct device* dev, const uint8_t* tx_data, int size);
    int (*fifo_read)(const struct device* dev, uint8_t* rx_data, int size);
    void (*irq_tx_enable)(const struct device* dev);
    void (*irq_tx_disable)(const struct device* dev);
    int (*irq_tx_ready)(const struct device* dev);
    int (*irq_tx_complete)(const struct device* dev);
    void (*irq_rx_enable)(const struct device* dev);
    void (*irq_rx_disable)(const struct device* dev);
    int (*irq_rx_ready)(const struct device* dev);
    int (*irq_is_pending)(const struct device* dev);
    int (*irq_update)(const struct device* dev);
    void (*irq_callback_set)(const struct device* dev, uart_irq_callback_user_data_t cb, void* user_data);
    int (*line_ctrl_set)(const struct device* dev, uint32_t ctrl, uint32_t val);
    int (*line_ctrl_get)(const struct device* dev, uint32_t ctrl, uint32_t* val);
};

int uart_irq_callback_user_data_set(const struct device* dev, uart_irq_callback_user_data_t cb, void* user_data);
int uart_irq_update(const struct device* dev);
void uart_irq_rx_enable(const struct device* dev);
void uart_irq_rx_disable(const struct device* dev);
void uart_irq_tx_enable(const struct device* dev);
void uart_irq_tx_disable(const struct device* dev);
// 1 when a byte waits in the receive FIFO, 0 when none, negative when the
// driver cannot tell.
int uart_irq_rx_ready(const struct device* dev);
// 1 when the transmit FIFO takes a byte now, 0 when it is full.
int uart_irq_tx_ready(const struct device* dev);
// 1 when everything written has left the wire.
int uart_irq_tx_complete(const struct device* dev);
int uart_irq_is_pending(const struct device* dev);
// Byte counts moved (0 when none), or a negative error.
int uart_fifo_read(const struct device* dev, uint8_t* rx_data, int size);
int uart_fifo_fill(const struct device* dev, const uint8_t* tx_data, int size);
// 0 and the byte, -1 when none waits, or a negative error.
int uart_poll_in(const struct device* dev, unsigned char* p_char);
void uart_poll_out(const struct device* dev, unsigned char out_char);
// The receive errors seen since the last check (uart_rx_stop_reason bits).
int uart_err_check(const struct device* dev);
int uart_configure(const struct device* dev, const struct uart_config* cfg);
int uart_config_get(const struct device* dev, struct uart_config* cfg);
int uart_line_ctrl_set(const struct device* dev, uint32_t ctrl, uint32_t val);
int uart_line_ctrl_get(const struct device* dev, uint32_t ctrl, uint32_t* val);

#ifdef __cplusplus
}
#endif
