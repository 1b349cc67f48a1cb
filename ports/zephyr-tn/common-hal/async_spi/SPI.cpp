/*
 * The SPI bus object on the RTOS driver. Every transfer goes through the
 * asynchronous transceive; the completion (interrupt context) only stores
 * the result, sets the done flag and wakes the main thread. A new transfer
 * first waits for the one in flight, so the descriptors and the fill buffer
 * are never changed under the driver.
 */
#include "ports/zephyr-tn/common-hal/async_spi/SPI.h"

#include <cstring>

#include "ports/zephyr-tn/bindings/zephyr_kernel/__init__.h"
#include "ports/zephyr-tn/internal-modules/iobroker.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "supervisor/port.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Runs one SPI transfer at a time per bus object and tracks it by the address of the caller's done
// flag. The write, read and write-read entry points all lead to start, which records the flag,
// points the descriptors at the caller's memory and calls the driver. Finish, end and cancel act
// only when the flag they are given is the recorded one. Errors met before the driver runs are
// stored as if a transfer had completed with them, so callers learn of every failure the same way.
constexpr uint16_t no_pin = 0xFFFF;

// Lets a bus be requested without some of its lines: an absent pin reaches the broker as 0xFFFF.
uint16_t package_pin(const mcu_pin_obj_t* pin) {
    return pin != nullptr ? pin->package_pin : no_pin;
}

[[noreturn]] void raise_allocation_error(int err) {
    if (err == -ZEPHYR_ENODEV) {
        qx_raise_ValueError(QX_ERROR_TEXT("All SPI peripherals are in use"));
    }
    if (err == -ZEPHYR_EBUSY) {
        qx_raise_ValueError(QX_ERROR_TEXT("Internal resource(s) in use"));
    }
    qx_raise_msg_varg(&qx_type_NotImplementedError, QX_ERROR_TEXT("Use device tree to define %q devices"),
                      QX_QSTR_SPI);
}

void transfer_done(const device*, int result, void* data) {
    auto* self = static_cast<async_spi_spi_obj_t*>(data);
    // The result must be stored before the flag, because the main thread reads it as soon as it
    // sees the flag set.
    self->result.store(result);
    self->done->store(true);
    port_wake_main_task_from_isr();
}

void wait_done(async_spi_spi_obj_t* self) {
    if (self->done == nullptr) {
        return;
    }
    // The one-millisecond sleep bounds each nap, so the flag is looked at again even if a wake-up
    // is missed.
    while (!self->done->load()) {
        port_task_sleep_ms(1);
    }
    self->done = nullptr;
}

// Remembers `done` as the flag in flight, cleared, with no result yet.
void begin(async_spi_spi_obj_t* self, zinnworth_async_flag_t* done) {
    done->store(false);
    self->done = done;
    self->result.store(0);
}

void fail_at_once(async_spi_spi_obj_t* self, int err) {
    self->result.store(err);
    self->done->store(true);
}

void fill_set(spi_buf* buf, spi_buf_set* set, const void* data, size_t len) {
    buf->buf = const_cast<void*>(data);
    buf->len = len;
    set->buffers = buf;
    set->count = data != nullptr ? 1 : 0;
}

// Starts a transfer of `len` bytes from `out` into `in` (either may be null).
void* start(async_spi_spi_obj_t* self, const uint8_t* out, uint8_t* in, size_t len, zinnworth_async_flag_t* done) {
    wait_done(self);
    begin(self, done);
    // An empty transfer never reaches the driver. Its flag is set here and begin has left the
    // result at 0, so it finishes as a success.
    if (len == 0) {
        done->store(true);
        return nullptr;
    }
    fill_set(&self->tx_buf, &self->tx, out, len);
    fill_set(&self->rx_buf, &self->rx, in, len);
    // A direction without data is passed as a null set: a plain write has no receive side, and
    // what arrives is not stored.
    int err = spi_transceive_cb(self->spi_device, &self->config[self->active_config],
                                self->tx.count != 0 ? &self->tx : nullptr, self->rx.count != 0 ? &self->rx : nullptr,
                                transfer_done, self);
    // A refused transfer gets its flag set here; otherwise the next wait_done would wait forever
    // for a completion.
    if (err < 0) {
        fail_at_once(self, err);
    }
    return nullptr;
}

// Grows the fill buffer to `len` bytes; false when the port heap has no room.
bool ensure_fill(async_spi_spi_obj_t* self, size_t len) {
    if (self->fill_len >= len) {
        return true;
    }
    // The old contents need no copying, since the caller refills the buffer before each read. If
    // the allocation fails, the length drops to 0 and a later call tries again.
    port_free(self->fill);
    self->fill = static_cast<uint8_t*>(port_malloc(len, true));
    self->fill_len = self->fill != nullptr ? len : 0;
    return self->fill != nullptr;
}

void init_config(spi_config* config) {
    // Clears the fields that configure never sets, so the two records differ only in frequency and
    // operation.
    memset(config, 0, sizeof(*config));
    config->frequency = async_spi_default_frequency;
    config->operation = async_spi_default_operation;
}

}  // namespace

void common_hal_async_spi_spi_construct(async_spi_spi_obj_t* self, const mcu_pin_obj_t* clock,
                                        const mcu_pin_obj_t* mosi, const mcu_pin_obj_t* miso) {
    const device* dev = nullptr;
    int err = iobroker_spi_allocate(package_pin(clock), package_pin(mosi), package_pin(miso), &dev);
    if (err < 0) {
        raise_allocation_error(err);
    }
    // Must come before the fields below, because it resets the pins to null and dynamic to false.
    common_hal_async_spi_spi_construct_from_device(self, dev);
    self->clock = clock;
    self->mosi = mosi;
    self->miso = miso;
    self->dynamic = true;
    err = device_init(dev);
    // A device initialised earlier is accepted. For other errors dynamic is already true, so
    // deinit returns the device to the broker before the raise.
    if (err < 0 && err != -ZEPHYR_EALREADY) {
        common_hal_async_spi_spi_deinit(self);
        raise_zephyr_error(err);
    }
}

void common_hal_async_spi_spi_construct_from_device(async_spi_spi_obj_t* self, const device* dev) {
    self->lock.base.type = &zinnworth_async_lock_type;
    zinnworth_async_lock_init(&self->lock);
    self->spi_device = dev;
    self->dynamic = false;
    init_config(&self->config[0]);
    init_config(&self->config[1]);
    self->active_config = 0;
    self->clock = nullptr;
    self->mosi = nullptr;
    self->miso = nullptr;
    self->done = nullptr;
    self->result.store(0);
    self->fill = nullptr;
    self->fill_len = 0;
}

bool common_hal_async_spi_spi_deinited(const async_spi_spi_obj_t* self) {
    return self->spi_device == nullptr;
}

// Only forgets a broker-supplied device: nothing is released, waited for or freed, unlike in
// deinit.
void common_hal_async_spi_spi_mark_deinit(async_spi_spi_obj_t* self) {
    if (self->dynamic) {
        self->spi_device = nullptr;
    }
}

void common_hal_async_spi_spi_deinit(async_spi_spi_obj_t* self) {
    if (self->spi_device == nullptr) {
        return;
    }
    zinnworth_async_lock_deinit(&self->lock);
    // The driver may still be sending from the fill buffer, so the transfer has to end before that
    // memory is freed.
    wait_done(self);
    port_free(self->fill);
    self->fill = nullptr;
    self->fill_len = 0;
    // A bus built from a given device keeps its pointer, so it still does not count as
    // de-initialised afterwards.
    if (self->dynamic) {
        iobroker_release(self->spi_device);
        self->clock = nullptr;
        self->mosi = nullptr;
        self->miso = nullptr;
        self->spi_device = nullptr;
    }
}

void common_hal_async_spi_spi_configure(async_spi_spi_obj_t* self, uint32_t baudrate, uint8_t polarity,
                                        uint8_t phase, uint8_t bits) {
    uint16_t operation = static_cast<uint16_t>(SPI_WORD_SET(bits) | (polarity != 0 ? SPI_MODE_CPOL : 0) |
                                               (phase != 0 ? SPI_MODE_CPHA : 0));
    const spi_config& active = self->config[self->active_config];
    // Unchanged settings keep the active record, and with it whatever the driver has cached for
    // that address.
    if (active.frequency == baudrate && active.operation == operation) {
        return;
    }
    // Flips between 0 and 1. Going from the defaults to 1000000 Hz with 8 bits and mode 0 writes
    // record 1, as the frequency differs although the operation word is still 256.
    uint8_t idle = self->active_config ^ 1;
    self->config[idle].frequency = baudrate;
    self->config[idle].operation = operation;
    self->active_config = idle;
}

zinnworth_async_lock_obj_t* common_hal_async_spi_spi_get_lock(async_spi_spi_obj_t* self) {
    return &self->lock;
}

uint32_t common_hal_async_spi_spi_get_frequency(const async_spi_spi_obj_t* self) {
    return self->config[self->active_config].frequency;
}

void* common_hal_async_spi_spi_write_start(async_spi_spi_obj_t* self, const uint8_t* buf, size_t len,
                                           zinnworth_async_flag_t* done) {
    return start(self, buf, nullptr, len, done);
}

void* common_hal_async_spi_spi_readinto_start(async_spi_spi_obj_t* self, uint8_t* buf, size_t len,
                                              uint8_t write_value, zinnworth_async_flag_t* done) {
    // Waiting here, before start does, matters because growing or refilling the buffer would
    // disturb a transfer still sending from it.
    wait_done(self);
    if (len != 0 && !ensure_fill(self, len)) {
        // Records the flag first, so that the finish or end call recognises it and reports the
        // out-of-memory error.
        begin(self, done);
        fail_at_once(self, -ZEPHYR_ENOMEM);
        return nullptr;
    }
    if (len != 0) {
        memset(self->fill, write_value, len);
    }
    return start(self, self->fill, buf, len, done);
}

void* common_hal_async_spi_spi_write_readinto_start(async_spi_spi_obj_t* self, const uint8_t* out, uint8_t* in,
                                                    size_t len, zinnworth_async_flag_t* done) {
    return start(self, out, in, len, done);
}

bool common_hal_async_spi_spi_transfer_finish(async_spi_spi_obj_t* self, void*, zinnworth_async_flag_t* done) {
    // The flag was already dropped by a cancel or a newer start; the transfer now recorded is left
    // alone.
    if (done != self->done) {
        return true;
    }
    self->done = nullptr;
    return self->result.load() == 0;
}

void common_hal_async_spi_spi_transfer_end(async_spi_spi_obj_t* self, void*, zinnworth_async_flag_t* done) {
    if (done != self->done) {
        return;
    }
    // Forgotten before the raise, so the bus is idle again even when the error propagates.
    self->done = nullptr;
    int result = self->result.load();
    if (result != 0) {
        raise_zephyr_error(result);
    }
}

void common_hal_async_spi_spi_transfer_cancel(async_spi_spi_obj_t* self, void*, zinnworth_async_flag_t* done) {
    if (done == self->done) {
        // Nothing is aborted: the bytes still go over the bus, and the result is discarded.
        wait_done(self);
    }
}
