/*
 * The serial object over an RTOS UART device: busio.UART on the chip's
 * UARTEs and the two USB CDC ports share it. Reception is interrupt driven
 * into a message queue of one-byte messages over the receive buffer; the
 * queue is the only path from the driver's callback to the main thread.
 * With flow control on, a full queue pauses reception in the driver instead
 * of dropping bytes; any read that takes a byte resumes it.
 */
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "shared/runtime/timeout.h"
#include "zephyr/device.h"
#include "zephyr/kernel.h"

struct mcu_pin_obj_t;

struct busio_uart_obj_t {
    qx_obj_base_t base;
    const device* uart_device;  // null once de-initialised
    k_msgq msgq;
    k_timeout_t timeout;
    k_timeout_t write_timeout;
    const uint8_t* tx_data;
    std::atomic<size_t> tx_len;
    k_sem tx_done;
    uint8_t* receiver_buffer;  // owned (GC heap) when not null
    const mcu_pin_obj_t* tx;
    const mcu_pin_obj_t* rx;
    const mcu_pin_obj_t* rts;
    const mcu_pin_obj_t* cts;
    std::atomic<bool> rx_paused;
    bool flow_control;
    bool sigint_enabled;
    bool dynamic;
};

// The object's type is the caller's to set.
void common_hal_busio_uart_construct_from_device(busio_uart_obj_t* self, const device* dev,
                                                 uint16_t receiver_buffer_size, uint8_t* receiver_buffer,
                                                 bool sigint_enabled);
bool common_hal_busio_uart_deinited(const busio_uart_obj_t* self);
// Bytes read; waits up to the timeout for each byte and stops at the first
// that does not come. errcode is left alone.
size_t common_hal_busio_uart_read(busio_uart_obj_t* self, uint8_t* data, size_t len, int* errcode);
void zephyr_uart_write_blocking(busio_uart_obj_t* self, const uint8_t* data, size_t len);
uint32_t common_hal_busio_uart_rx_characters_available(busio_uart_obj_t* self);
void common_hal_busio_uart_clear_rx_buffer(busio_uart_obj_t* self);
bool common_hal_busio_uart_ready_to_tx(busio_uart_obj_t* self);
// Seconds; negative for forever.
float common_hal_busio_uart_get_timeout(busio_uart_obj_t* self);
void common_hal_busio_uart_set_timeout(busio_uart_obj_t* self, float timeout);
float common_hal_busio_uart_get_write_timeout(busio_uart_obj_t* self);
void common_hal_busio_uart_set_write_timeout(busio_uart_obj_t* self, float timeout);

// The conversions between seconds and kernel timeouts (forever: -1.0):
// negative seconds are no wait, NaN is reported (and gives no wait), values
// too large for the tick count are forever.
tn_timeout_result_t tn_uart_timeout_from_seconds(float seconds, k_timeout_t* timeout);
float tn_uart_timeout_to_seconds(k_timeout_t timeout);
// The same for Python's values: NaN raises ValueError.
k_timeout_t tn_uart_timeout_or_raise(float seconds);
