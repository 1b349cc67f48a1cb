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

#include "ports/zephyr-tn/bindings/zephyr_kernel/__init__.h"
#include "ports/zephyr-tn/internal-modules/iobroker.h"
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/runtime.h"
#include "shared-bindings/busio/UART.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/microcontroller/__init__.h"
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
    // The exchange tests and clears the flag in one step, so a call made while nothing is paused
    // leaves the driver alone, and one pause is undone once.
    if (self->rx_paused.exchange(false)) {
        uart_irq_rx_enable(self->uart_device);
    }
}

bool queue_full(busio_uart_obj_t* self) {
    return k_msgq_num_used_get(&self->msgq) >= self->msgq.max_msgs;
}

// Fills the transmit FIFO once from the pending write (busio.UART only).
void feed_transmitter(const device* dev, busio_uart_obj_t* self) {
    // A length of zero means no write is pending. The write call also sets it to zero when it
    // gives up, so a late callback no longer reads the caller's data.
    if (self->tx_len == 0 || uart_irq_tx_ready(dev) == 0) {
        return;
    }
    int sent = uart_fifo_fill(dev, self->tx_data, static_cast<int>(self->tx_len));
    // Nothing was accepted, so the pointer and length stay as they are for the next callback.
    if (sent <= 0) {
        return;
    }
    self->tx_data += sent;
    // The FIFO may take only part: with 20 bytes pending and 6 accepted, the pointer moves on by 6
    // and 14 wait for the next callback.
    self->tx_len -= static_cast<size_t>(sent);
    if (self->tx_len == 0) {
        // The transmit interrupt goes off first, as there is nothing left to feed it with; the
        // semaphore then ends the wait in common_hal_busio_uart_write.
        uart_irq_tx_disable(dev);
        k_sem_give(&self->tx_done);
    }
}

void receive(const device* dev, busio_uart_obj_t* self) {
    if (uart_irq_rx_ready(dev) == 0) {
        return;
    }
    for (;;) {
        // Tested before a byte is taken from the FIFO. Once read, a byte that finds the queue full
        // has nowhere to go, while an unread one stays with the driver.
        if (self->flow_control && queue_full(self)) {
            pause_reception(self);
            // A reader may have taken a byte after the first test but before the pause was
            // flagged. Its resume then found nothing paused and did nothing, so without this
            // second look reception could stay off with room in the queue.
            if (queue_full(self)) {
                return;
            }
            resume_reception(self);
        }
        uint8_t byte;
        if (uart_fifo_read(dev, &byte, 1) != 1) {
            return;
        }
        // The interrupt character is never queued, so no read returns it, and input that arrived
        // before it is thrown away. The purge leaves the queue empty, so a pause has no more
        // reason to last.
        if (self->sigint_enabled && qx_interrupt_char.load() == byte) {
            k_msgq_purge(&self->msgq);
            resume_reception(self);
            qx_hal_check_interrupt_char(byte);
            port_wake_main_task();
            continue;
        }
        // The callback may run in interrupt context and must not block. Without flow control a
        // full queue makes the put fail: the byte is dropped and the main task is not woken for
        // it.
        if (k_msgq_put(&self->msgq, &byte, K_NO_WAIT) == 0) {
            port_wake_main_task();
        }
    }
}

constexpr k_timeout_t wait_slice = K_TICKS(328);  // about 10 ms

void serial_cb(const device* dev, void* user_data) {
    auto* self = static_cast<busio_uart_obj_t*>(user_data);
    // Has to come before the ready tests in the two calls below, which rely on the interrupt state
    // it latches in the driver.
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
    // The part below a second is rounded up, so a short wait does not become no wait. At 32768
    // ticks per second, 100 us gives (3276800 + 999999) / 1000000 = 4 ticks, and 1.5 s gives 32768
    // + 16384 = 49152.
    uint64_t part = us % 1000000;
    *timeout = K_TICKS(static_cast<k_ticks_t>(whole * ticks_per_second + (part * ticks_per_second + 999999) / 1000000));
    return TN_TIMEOUT_FINITE;
}

float tn_uart_timeout_to_seconds(k_timeout_t timeout) {
    // Forever is a marker, not a duration, so it is sorted out before the tick count is cast to
    // unsigned.
    if (K_TIMEOUT_EQ(timeout, K_FOREVER)) {
        return -1.0f;
    }
    auto ticks = static_cast<uint64_t>(timeout.ticks);
    // Whole seconds and the rest are scaled apart to keep the products small. This direction
    // rounds down: 4 ticks at 32768 per second give 122 us, so a timeout set as 100 us reads back
    // slightly longer.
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
    // Null marks the buffer as borrowed, since deinit frees whatever this field holds. The pin
    // constructor stores its own allocation here afterwards.
    self->receiver_buffer = nullptr;
    self->tx = self->rx = self->rts = self->cts = nullptr;
    // With this false, deinit leaves the device and the object untouched.
    self->dynamic = false;
    uart_irq_callback_user_data_set(dev, serial_cb, self);
    k_msgq_init(&self->msgq, reinterpret_cast<char*>(receiver_buffer), 1, receiver_buffer_size);
    self->timeout = K_FOREVER;
    self->write_timeout = K_FOREVER;
    self->tx_data = nullptr;
    self->tx_len = 0;
    // The limit of 1 means that completions never pile up: one take uses up whatever was
    // signalled.
    k_sem_init(&self->tx_done, 0, 1);
    self->rx_paused = false;
    self->flow_control = false;
    self->sigint_enabled = sigint_enabled;
    // Comes last because a byte may arrive at once, and the callback already needs the queue, the
    // pause flag and the interrupt setting.
    uart_irq_rx_enable(dev);
}

bool common_hal_busio_uart_deinited(const busio_uart_obj_t* self) {
    return self->uart_device == nullptr;
}

namespace {

// Waits in slices so that a pending exception (Ctrl-C, reload) ends a long
// or endless wait and background work keeps running meanwhile.
bool take_byte(busio_uart_obj_t* self, uint8_t* byte) {
    // The deadline is fixed once per byte, so cutting the wait into slices does not lengthen it.
    k_timepoint_t end = sys_timepoint_calc(self->timeout);
    for (;;) {
        k_timeout_t left = sys_timepoint_timeout(end);
        // With 500 ticks left, one slice of 328 is followed by a last wait of at most 172. A
        // timeout of no wait is last at once and makes a single try. Forever is excluded by name,
        // since its marker must not be compared as a tick count.
        bool last = !K_TIMEOUT_EQ(left, K_FOREVER) && left.ticks <= wait_slice.ticks;
        if (k_msgq_get(&self->msgq, byte, last ? left : wait_slice) == 0) {
            return true;
        }
        if (last) {
            return false;
        }
        background_callback_run_all();
        // Ends like a timeout: nothing is raised here, and the read returns the bytes it has so
        // far.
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
        // Goes past the pending-write fields and the transmit interrupt altogether, and waits for
        // each byte in turn with no timeout and no look at pending exceptions.
        uart_poll_out(self->uart_device, data[i]);
    }
}

uint32_t common_hal_busio_uart_rx_characters_available(busio_uart_obj_t* self) {
    return k_msgq_num_used_get(&self->msgq);
}

void common_hal_busio_uart_clear_rx_buffer(busio_uart_obj_t* self) {
    // The queue is emptied before reception resumes; the other way round, the callback could meet
    // the full queue and pause again.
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
    // Negative is caught here because the conversion would make it no wait, while for this
    // property it means forever. NaN compares false, so it reaches the conversion and raises
    // ValueError.
    self->timeout = timeout < 0 ? K_FOREVER : tn_uart_timeout_or_raise(timeout);
}

float common_hal_busio_uart_get_write_timeout(busio_uart_obj_t* self) {
    return tn_uart_timeout_to_seconds(self->write_timeout);
}

void common_hal_busio_uart_set_write_timeout(busio_uart_obj_t* self, float timeout) {
    self->write_timeout = timeout < 0 ? K_FOREVER : tn_uart_timeout_or_raise(timeout);
}

// ---- busio.UART on the chip's UARTEs

namespace {

// Stands for a pin that was not given when the broker is asked for a UART.
constexpr uint16_t no_pin = 0xFFFF;

uint16_t package_pin(const mcu_pin_obj_t* pin) {
    return pin == nullptr ? no_pin : pin->package_pin;
}

[[noreturn]] void raise_allocation_error(int err) {
    // The cases need no break, since each call raises and does not return.
    switch (err) {
        case -ZEPHYR_ENODEV:
            qx_raise_ValueError(QX_ERROR_TEXT("All UART peripherals are in use"));
        case -ZEPHYR_EBUSY:
            qx_raise_ValueError(QX_ERROR_TEXT("Internal resource(s) in use"));
        case -ZEPHYR_EINVAL:
            raise_ValueError_invalid_pins();
        default:
            qx_raise_NotImplementedError_varg(QX_ERROR_TEXT("Use device tree to define %q devices"), QX_QSTR_UART);
    }
}

// Gives the UART back before an RTOS error becomes an OSError.
void check_or_release(busio_uart_obj_t* self, int err) {
    if (err < 0) {
        common_hal_busio_uart_deinit(self);
        raise_zephyr_error(err);
    }
}

uart_config line_config(uint32_t baudrate, busio_uart_parity_t parity, uint8_t stop, bool flow) {
    // Indexed by the parity value, so the order here has to match the enum's: none, even, odd.
    static constexpr uint8_t parity_codes[] = {UART_CFG_PARITY_NONE, UART_CFG_PARITY_EVEN, UART_CFG_PARITY_ODD};
    uart_config cfg{};
    cfg.baudrate = baudrate;
    cfg.parity = parity_codes[parity];
    cfg.stop_bits = stop == 2 ? UART_CFG_STOP_BITS_2 : UART_CFG_STOP_BITS_1;
    cfg.data_bits = UART_CFG_DATA_BITS_8;
    cfg.flow_ctrl = flow ? UART_CFG_FLOW_CTRL_RTS_CTS : UART_CFG_FLOW_CTRL_NONE;
    return cfg;
}

}  // namespace

void common_hal_busio_uart_construct(busio_uart_obj_t* self, const mcu_pin_obj_t* tx, const mcu_pin_obj_t* rx,
                                     const mcu_pin_obj_t* rts, const mcu_pin_obj_t* cts,
                                     const mcu_pin_obj_t* rs485_dir, bool, uint32_t baudrate, uint8_t bits,
                                     busio_uart_parity_t parity, uint8_t stop, float timeout,
                                     uint16_t receiver_buffer_size, uint8_t* receiver_buffer, bool sigint_enabled) {
    if (rs485_dir != nullptr) {
        qx_raise_NotImplementedError(QX_ERROR_TEXT("RS485"));
    }
    // Arguments are checked before the buffer and the UART are obtained, so these raises have
    // nothing to give back.
    qx_arg_validate_int(bits, 8, QX_QSTR_bits);
    uint8_t* owned = nullptr;
    if (receiver_buffer == nullptr) {
        // The local stays null when the caller brings a buffer, which later keeps deinit from
        // freeing memory that is not the object's own.
        owned = receiver_buffer = m_new<uint8_t>(receiver_buffer_size);
    }
    const device* dev = nullptr;
    int err = iobroker_uart_allocate(package_pin(tx), package_pin(rx), package_pin(rts), package_pin(cts), &dev);
    if (err < 0) {
        raise_allocation_error(err);
    }
    common_hal_busio_uart_construct_from_device(self, dev, receiver_buffer_size, receiver_buffer, sigint_enabled);
    // Has to be set before the first check_or_release: deinit does nothing while it is false, and
    // a failed set-up would keep the UART claimed.
    self->dynamic = true;
    self->receiver_buffer = owned;
    self->tx = tx;
    self->rx = rx;
    self->rts = rts;
    self->cts = cts;
    err = device_init(dev);
    // A device that was initialised earlier reports EALREADY, which counts as success here.
    check_or_release(self, err == -ZEPHYR_EALREADY ? 0 : err);
    // Hardware flow control is configured only when both RTS and CTS are given; one of them alone
    // leaves it off.
    uart_config cfg = line_config(baudrate, parity, stop, rts != nullptr && cts != nullptr);
    check_or_release(self, uart_configure(dev, &cfg));
    tn_uart_timeout_from_seconds(timeout, &self->timeout);
}

void common_hal_busio_uart_deinit(busio_uart_obj_t* self) {
    // Makes a second deinit harmless and leaves objects on a fixed device working.
    if (self->uart_device == nullptr || !self->dynamic) {
        return;
    }
    // Deinit also runs when device_init has just failed, so the driver is called only if the
    // device came up. Reception and the callback are shut off before the buffer is freed, because
    // the queue stores its bytes there.
    if (device_is_ready(self->uart_device)) {
        uart_irq_rx_disable(self->uart_device);
        uart_irq_callback_user_data_set(self->uart_device, nullptr, nullptr);
    }
    iobroker_release(self->uart_device);
    self->tx = self->rx = self->rts = self->cts = nullptr;
    if (self->receiver_buffer != nullptr) {
        m_free(self->receiver_buffer);
        self->receiver_buffer = nullptr;
    }
    // Cleared last, as the steps above still need the device; from here on the object counts as
    // de-initialised.
    self->uart_device = nullptr;
}

size_t common_hal_busio_uart_write(busio_uart_obj_t* self, const uint8_t* data, size_t len, int*) {
    // The callback never signals an empty write, so the loop below would wait without end.
    if (len == 0) {
        return 0;
    }
    // An earlier write that was broken off may have been signalled after its loop ended. That
    // leftover count would end this write before its data is out.
    k_sem_reset(&self->tx_done);
    // The pointer is stored before the length, because a length other than zero is what tells the
    // callback that there is data to send.
    self->tx_data = data;
    self->tx_len = len;
    uart_irq_tx_enable(self->uart_device);
    while (k_sem_take(&self->tx_done, wait_slice) != 0) {
        background_callback_run_all();
        if (qx_hal_is_interrupted()) {
            break;
        }
    }
    uart_irq_tx_disable(self->uart_device);
    common_hal_mcu_disable_interrupts();
    // Taking the length back also ends the pending write, so the callback stops using the caller's
    // data once this returns. If 36 of 100 bytes were left at an interrupt, the result is 64.
    size_t left = self->tx_len.exchange(0);
    common_hal_mcu_enable_interrupts();
    return len - left;
}

uint32_t common_hal_busio_uart_get_baudrate(busio_uart_obj_t* self) {
    uart_config cfg;
    return uart_config_get(self->uart_device, &cfg) == 0 ? cfg.baudrate : 0;
}

void common_hal_busio_uart_set_baudrate(busio_uart_obj_t* self, uint32_t baudrate) {
    uart_config cfg;
    // The current settings are read first so that parity, stop bits and flow control survive the
    // change. If they cannot be read, the structure holds nothing usable and the speed stays as it
    // is.
    if (uart_config_get(self->uart_device, &cfg) != 0) {
        return;
    }
    cfg.baudrate = baudrate;
    uart_configure(self->uart_device, &cfg);
}
