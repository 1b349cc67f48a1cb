/*
 * The parts of the UART object that every user shares: set-up over a
 * device, the receive callback, reads, polled writes and timeouts.
 *
 * The callback runs in the driver's context (interrupt context for the
 * UARTE, the system work queue for CDC ACM) and talks to the main thread
 * only through the message queue and `rx_paused`. The interrupt character
 * is compared on arrival, so Ctrl-C reaches a program that never reads.
 */
#include "ports/zephyr-tn/common-hal/busio/UART.h"

#include "py/runtime.h"
#include "shared/runtime/interrupt_char.h"
#include "shared/runtime/timeout.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/port.h"
#include "supervisor/shared/translate/translate.h"
#include "zephyr/drivers/uart.h"

namespace {

constexpr int64_t ticks_per_second = CONFIG_SYS_CLOCK_TICKS_PER_SEC;

void pause_reception(busio_uart_obj_t* self) {
    self->rx_paused = true;
    uart_irq_rx_disable(self->uart_device);
}

void resume_reception(busio_uart_obj_t* self) {
    if (self->rx_paused.exchange(false)) {
        uart_irq_rx_enable(self->uart_device);
    }
}

bool queue_full(busio_uart_obj_t* self) {
    return k_msgq_num_used_get(&self->msgq) >= self->msgq.max_msgs;
}

// Fills the transmit FIFO once from the pending write (busio.UART only).
void feed_transmitter(const device* dev, busio_uart_obj_t* self) {
    if (self->tx_len == 0 || uart_irq_tx_ready(dev) == 0) {
        return;
    }
    int sent = uart_fifo_fill(dev, self->tx_data, static_cast<int>(self->tx_len));
    if (sent <= 0) {
        return;
    }
    self->tx_data += sent;
    self->tx_len -= static_cast<size_t>(sent);
    if (self->tx_len == 0) {
        uart_irq_tx_disable(dev);
        k_sem_give(&self->tx_done);
    }
}

void receive(const device* dev, busio_uart_obj_t* self) {
    if (uart_irq_rx_ready(dev) == 0) {
        return;
    }
    for (;;) {
        if (self->flow_control && queue_full(self)) {
            pause_reception(self);
            if (queue_full(self)) {
                return;
            }
            resume_reception(self);
        }
        uint8_t byte;
        if (uart_fifo_read(dev, &byte, 1) != 1) {
            return;
        }
        if (self->sigint_enabled && qx_interrupt_char.load() == byte) {
            k_msgq_purge(&self->msgq);
            resume_reception(self);
            qx_hal_check_interrupt_char(byte);
            port_wake_main_task();
            continue;
        }
        if (k_msgq_put(&self->msgq, &byte, K_NO_WAIT) == 0) {
            port_wake_main_task();
        }
    }
}

constexpr k_timeout_t wait_slice = K_TICKS(328);  // about 10 ms

void serial_cb(const device* dev, void* user_data) {
    auto* self = static_cast<busio_uart_obj_t*>(user_data);
    uart_irq_update(dev);
    feed_transmitter(dev, self);
    receive(dev, self);
}

}  // namespace

tn_timeout_result_t tn_uart_timeout_from_seconds(float seconds, k_timeout_t* timeout) {
    uint64_t us;
    tn_timeout_result_t result = tn_timeout_units(seconds, 1000000.0f, UINT64_MAX, &us);
    if (result != TN_TIMEOUT_FINITE) {
        *timeout = result == TN_TIMEOUT_FOREVER ? K_FOREVER : K_NO_WAIT;
        return result;
    }
    // Split so that no product overflows: us / 10^6 x 32768 stays below 2^60.
    uint64_t whole = us / 1000000;
    uint64_t part = us % 1000000;
    *timeout = K_TICKS(static_cast<k_ticks_t>(whole * ticks_per_second + (part * ticks_per_second + 999999) / 1000000));
    return TN_TIMEOUT_FINITE;
}

float tn_uart_timeout_to_seconds(k_timeout_t timeout) {
    if (K_TIMEOUT_EQ(timeout, K_FOREVER)) {
        return -1.0f;
    }
    auto ticks = static_cast<uint64_t>(timeout.ticks);
    uint64_t us = ticks / ticks_per_second * 1000000 + ticks % ticks_per_second * 1000000 / ticks_per_second;
    return static_cast<float>(us) / 1000000.0f;
}

k_timeout_t tn_uart_timeout_or_raise(float seconds) {
    k_timeout_t timeout;
    if (tn_uart_timeout_from_seconds(seconds, &timeout) == TN_TIMEOUT_NAN) {
        qx_raise_ValueError_varg(QX_ERROR_TEXT("Invalid %q"), QX_QSTR_timeout);
    }
    return timeout;
}

void common_hal_busio_uart_construct_from_device(busio_uart_obj_t* self, const device* dev,
                                                 uint16_t receiver_buffer_size, uint8_t* receiver_buffer,
                                                 bool sigint_enabled) {
    self->uart_device = dev;
    self->receiver_buffer = nullptr;
    self->tx = self->rx = self->rts = self->cts = nullptr;
    self->dynamic = false;
    uart_irq_callback_user_data_set(dev, serial_cb, self);
    k_msgq_init(&self->msgq, reinterpret_cast<char*>(receiver_buffer), 1, receiver_buffer_size);
    self->timeout = K_FOREVER;
    self->write_timeout = K_FOREVER;
    self->tx_data = nullptr;
    self->tx_len = 0;
    k_sem_init(&self->tx_done, 0, 1);
    self->rx_paused = false;
    self->flow_control = false;
    self->sigint_enabled = sigint_enabled;
    uart_irq_rx_enable(dev);
}

bool common_hal_busio_uart_deinited(const busio_uart_obj_t* self) {
    return self->uart_device == nullptr;
}

namespace {

// Waits in slices so that a pending exception (Ctrl-C, reload) ends a long
// or endless wait and background work keeps running meanwhile.
bool take_byte(busio_uart_obj_t* self, uint8_t* byte) {
    k_timepoint_t end = sys_timepoint_calc(self->timeout);
    for (;;) {
        k_timeout_t left = sys_timepoint_timeout(end);
        bool last = !K_TIMEOUT_EQ(left, K_FOREVER) && left.ticks <= wait_slice.ticks;
        if (k_msgq_get(&self->msgq, byte, last ? left : wait_slice) == 0) {
            return true;
        }
        if (last) {
            return false;
        }
        background_callback_run_all();
        if (qx_hal_is_interrupted()) {
            return false;
        }
    }
}

}  // namespace

size_t common_hal_busio_uart_read(busio_uart_obj_t* self, uint8_t* data, size_t len, int*) {
    // Reception resumes as soon as a byte leaves the queue: a read longer
    // than the queue would otherwise wait for bytes the paused driver holds.
    size_t count = 0;
    while (count < len && take_byte(self, data + count)) {
        count++;
        resume_reception(self);
    }
    return count;
}

void zephyr_uart_write_blocking(busio_uart_obj_t* self, const uint8_t* data, size_t len) {
    for (size_t i = 0; i < len; i++) {
        uart_poll_out(self->uart_device, data[i]);
    }
}

uint32_t common_hal_busio_uart_rx_characters_available(busio_uart_obj_t* self) {
    return k_msgq_num_used_get(&self->msgq);
}

void common_hal_busio_uart_clear_rx_buffer(busio_uart_obj_t* self) {
    k_msgq_purge(&self->msgq);
    resume_reception(self);
}

bool common_hal_busio_uart_ready_to_tx(busio_uart_obj_t*) {
    return true;
}

float common_hal_busio_uart_get_timeout(busio_uart_obj_t* self) {
    return tn_uart_timeout_to_seconds(self->timeout);
}

void common_hal_busio_uart_set_timeout(busio_uart_obj_t* self, float timeout) {
    self->timeout = timeout < 0 ? K_FOREVER : tn_uart_timeout_or_raise(timeout);
}

float common_hal_busio_uart_get_write_timeout(busio_uart_obj_t* self) {
    return tn_uart_timeout_to_seconds(self->write_timeout);
}

void common_hal_busio_uart_set_write_timeout(busio_uart_obj_t* self, float timeout) {
    self->write_timeout = timeout < 0 ? K_FOREVER : tn_uart_timeout_or_raise(timeout);
}
