// busio.SPI over the asynchronous bus object: every transfer is started
// with the object's own done flag and finished here, polling the flag while
// the background callbacks run.
#include "ports/zephyr-tn/common-hal/busio/SPI.h"

#include <new>

#include "py/runtime.h"
#include "shared/runtime/interrupt_char.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Waits for the transfer started with the object's flag; a pending
// exception is raised once the transfer is over.
bool finish(busio_spi_obj_t* self, void* context) {
    for (;;) {
        // The flag is tested before any waiting, so a transfer that is already over when this is
        // entered goes straight to its finish call without idling for a tick.
        if (self->done.load()) {
            return common_hal_async_spi_spi_transfer_finish(&self->async_spi, context, &self->done);
        }
        background_callback_run_all();
        if (qx_hal_is_interrupted()) {
            // Raising jumps out of this function, so the cancel and the finish have to come first.
            // Both take the same context and flag that belong to the start, and the caller's
            // buffers must stay valid until the finish is through.
            common_hal_async_spi_spi_transfer_cancel(&self->async_spi, context, &self->done);
            common_hal_async_spi_spi_transfer_finish(&self->async_spi, context, &self->done);
            qx_handle_pending(QX_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
        }
        // The wake-up is armed before the core goes idle. It bounds the sleep to one tick, so the
        // flag and a pending exception are looked at again even if no other interrupt arrives.
        port_interrupt_after_ticks(1);
        port_idle_until_interrupt();
    }
}

}  // namespace

void common_hal_busio_spi_construct(busio_spi_obj_t* self, const mcu_pin_obj_t* clock, const mcu_pin_obj_t* mosi,
                                    const mcu_pin_obj_t* miso, bool half_duplex) {
    // Refused before any field is written, so the raise leaves the object as it was.
    if (half_duplex) {
        qx_raise_NotImplementedError_varg(QX_ERROR_TEXT("%q"), QX_QSTR_half_duplex);
    }
    // Placement new runs the flag's constructor in the storage already inside the object; nothing
    // is allocated.
    new (&self->done) zinnworth_async_flag_t(false);
    self->sent = nullptr;
    self->sent_context = nullptr;
    common_hal_async_spi_spi_construct(&self->async_spi, clock, mosi, miso);
}

bool common_hal_busio_spi_deinited(const busio_spi_obj_t* self) {
    return common_hal_async_spi_spi_deinited(&self->async_spi);
}

void common_hal_busio_spi_mark_deinit(busio_spi_obj_t* self) {
    common_hal_async_spi_spi_mark_deinit(&self->async_spi);
}

void common_hal_busio_spi_deinit(busio_spi_obj_t* self) {
    common_hal_async_spi_spi_deinit(&self->async_spi);
}

bool common_hal_busio_spi_configure(busio_spi_obj_t* self, uint32_t baudrate, uint8_t polarity, uint8_t phase,
                                    uint8_t bits) {
    common_hal_async_spi_spi_configure(&self->async_spi, baudrate, polarity, phase, bits);
    return true;
}

bool common_hal_busio_spi_try_lock(busio_spi_obj_t* self) {
    // A de-initialised bus never gives its lock, so common_hal_busio_spi_wait_for_lock on one
    // keeps trying until its time is up and then returns false.
    if (common_hal_busio_spi_deinited(self)) {
        return false;
    }
    return zinnworth_async_lock_try(&self->async_spi.lock);
}

bool common_hal_busio_spi_has_lock(const busio_spi_obj_t* self) {
    return self->async_spi.lock.held;
}

void common_hal_busio_spi_unlock(busio_spi_obj_t* self) {
    zinnworth_async_lock_release(&self->async_spi.lock);
}

uint32_t common_hal_busio_spi_get_frequency(const busio_spi_obj_t* self) {
    return common_hal_async_spi_spi_get_frequency(&self->async_spi);
}

bool common_hal_busio_spi_write(busio_spi_obj_t* self, const uint8_t* data, size_t len) {
    // The start call is an argument, so it runs before the body of finish, and the context it
    // returns is what finish later completes or cancels. Read and transfer work the same way.
    return finish(self, common_hal_async_spi_spi_write_start(&self->async_spi, data, len, &self->done));
}

bool common_hal_busio_spi_read(busio_spi_obj_t* self, uint8_t* data, size_t len, uint8_t write_value) {
    return finish(self, common_hal_async_spi_spi_readinto_start(&self->async_spi, data, len, write_value, &self->done));
}

bool common_hal_busio_spi_transfer(busio_spi_obj_t* self, const uint8_t* out, uint8_t* in, size_t len) {
    return finish(self, common_hal_async_spi_spi_write_readinto_start(&self->async_spi, out, in, len, &self->done));
}

bool common_hal_busio_spi_wait_for_lock(busio_spi_obj_t* self, uint32_t timeout_ms) {
    // The sum is made in 64 bits, so a large timeout cannot wrap. The deadline is checked before
    // each attempt: with 50 ms asked at tick 1000, attempts are made while the clock reads 1000 to
    // 1049.
    uint64_t end = supervisor_ticks_ms64() + timeout_ms;
    while (supervisor_ticks_ms64() < end && !qx_hal_is_interrupted()) {
        if (common_hal_busio_spi_try_lock(self)) {
            return true;
        }
        background_callback_run_all();
    }
    return false;
}
