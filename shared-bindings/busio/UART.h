// busio.UART: a UART on one of the chip's UARTE peripherals, routed to any
// pins by the broker, over the shared serial object (common-hal).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ports/zephyr-tn/common-hal/busio/UART.h"

enum busio_uart_parity_t : uint8_t {
    BUSIO_UART_PARITY_NONE = 0,
    BUSIO_UART_PARITY_EVEN = 1,
    BUSIO_UART_PARITY_ODD = 2,
};

extern const qx_obj_type_t busio_uart_type;
extern const qx_obj_type_t busio_uart_parity_type;

void common_hal_busio_uart_construct(busio_uart_obj_t* self, const mcu_pin_obj_t* tx, const mcu_pin_obj_t* rx,
                                     const mcu_pin_obj_t* rts, const mcu_pin_obj_t* cts,
                                     const mcu_pin_obj_t* rs485_dir, bool rs485_invert, uint32_t baudrate,
                                     uint8_t bits, busio_uart_parity_t parity, uint8_t stop, float timeout,
                                     uint16_t receiver_buffer_size, uint8_t* receiver_buffer, bool sigint_enabled);
void common_hal_busio_uart_deinit(busio_uart_obj_t* self);
// Bytes sent: all of them unless an exception became pending meanwhile.
size_t common_hal_busio_uart_write(busio_uart_obj_t* self, const uint8_t* data, size_t len, int* errcode);
// 0 when the driver cannot report it.
uint32_t common_hal_busio_uart_get_baudrate(busio_uart_obj_t* self);
void common_hal_busio_uart_set_baudrate(busio_uart_obj_t* self, uint32_t baudrate);
