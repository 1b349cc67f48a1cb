// CharacteristicBuffer: bytes from the receive work queue into a ring that
// the main thread reads; both sides take the critical section.
#include "shared-bindings/_bleio/CharacteristicBuffer.h"

#include "py/ringbuf.h"
#include "shared-bindings/_bleio/Characteristic.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "shared/runtime/interrupt_char.h"
#include "supervisor/shared/tick.h"

namespace {

// The caller must hold the critical section. When watching, an interrupt character empties the
// ring and is not stored itself, so "ab", the interrupt character, then "cd" leaves only "cd" from
// that call. This needs a look at each byte, while the other case stores the block in one go.
void store(bleio_characteristic_buffer_obj_t* self, const uint8_t* data, size_t len) {
    if (!self->watch_for_interrupt_char) {
        ringbuf_put_n(&self->ringbuf, data, len);
        return;
    }
    for (size_t i = 0; i < len; i++) {
        if (qx_hal_check_interrupt_char(data[i])) {
            ringbuf_clear(&self->ringbuf);
        } else {
            ringbuf_put(&self->ringbuf, data[i]);
        }
    }
}

size_t filled(bleio_characteristic_buffer_obj_t* self) {
    common_hal_mcu_disable_interrupts();
    size_t n = ringbuf_num_filled(&self->ringbuf);
    common_hal_mcu_enable_interrupts();
    return n;
}

}  // namespace

// The caller supplies the storage, which must stay valid until deinit. The timeout is in seconds
// and is cut to whole milliseconds, so 0.5 becomes 500.
void _common_hal_bleio_characteristic_buffer_construct(bleio_characteristic_buffer_obj_t* self,
                                                       bleio_characteristic_obj_t* characteristic, uint8_t* buffer,
                                                       size_t size, float timeout, void*,
                                                       bool watch_for_interrupt_char) {
    self->characteristic = characteristic;
    self->timeout_ms = static_cast<uint32_t>(timeout * 1000);
    self->watch_for_interrupt_char = watch_for_interrupt_char;
    ringbuf_init(&self->ringbuf, buffer, size);
    // Done last: from here on the receive work queue may call extend, which needs the ring and the
    // flag already set.
    bleio_characteristic_set_observer(characteristic, QX_OBJ_FROM_PTR(self));
}

// The local ring serves only to allocate the storage; its buffer is handed on and the object's own
// ring is initialised over it.
void common_hal_bleio_characteristic_buffer_construct(bleio_characteristic_buffer_obj_t* self,
                                                      bleio_characteristic_obj_t* characteristic, float timeout,
                                                      size_t buffer_size) {
    ringbuf_t ring;
    ringbuf_alloc(&ring, buffer_size);
    _common_hal_bleio_characteristic_buffer_construct(self, characteristic, ring.buf, buffer_size, timeout, nullptr,
                                                      false);
}

// Called through the characteristic's observer. The background request comes after the critical
// section, which covers only the ring update.
void bleio_characteristic_buffer_extend(bleio_characteristic_buffer_obj_t* self, const uint8_t* data, size_t len) {
    common_hal_mcu_disable_interrupts();
    store(self, data, len);
    common_hal_mcu_enable_interrupts();
    bleio_request_bluetooth_background();
}

// Waits until len bytes are there or the timeout, counted from the start of the call, has passed,
// then takes what there is. Asking for 10 bytes when only 4 arrive within 500 ms returns 4. A
// timeout of 0 does not wait at all.
size_t common_hal_bleio_characteristic_buffer_read(bleio_characteristic_buffer_obj_t* self, uint8_t* data,
                                                   size_t len, int*) {
    uint64_t start = supervisor_ticks_ms64();
    while (filled(self) < len && supervisor_ticks_ms64() - start < self->timeout_ms) {
        // An interrupted wait returns 0 and leaves the bytes received so far in the ring.
        if (bleio_wait_step()) {
            return 0;
        }
    }
    common_hal_mcu_disable_interrupts();
    size_t n = ringbuf_get_n(&self->ringbuf, data, len);
    common_hal_mcu_enable_interrupts();
    return n;
}

uint32_t common_hal_bleio_characteristic_buffer_rx_characters_available(bleio_characteristic_buffer_obj_t* self) {
    return static_cast<uint32_t>(filled(self));
}

void common_hal_bleio_characteristic_buffer_clear_rx_buffer(bleio_characteristic_buffer_obj_t* self) {
    common_hal_mcu_disable_interrupts();
    ringbuf_clear(&self->ringbuf);
    common_hal_mcu_enable_interrupts();
}

// The null test must come first, since deinit clears characteristic.
bool common_hal_bleio_characteristic_buffer_connected(bleio_characteristic_buffer_obj_t* self) {
    return self->characteristic != nullptr && bleio_characteristic_link_up(self->characteristic);
}

bool common_hal_bleio_characteristic_buffer_deinited(const bleio_characteristic_buffer_obj_t* self) {
    return self->characteristic == nullptr;
}

void common_hal_bleio_characteristic_buffer_deinit(bleio_characteristic_buffer_obj_t* self) {
    if (self->characteristic == nullptr) {
        return;
    }
    // The observer goes first, so new bytes are no longer directed here when the ring loses its
    // storage below. The ring is emptied in the critical section because extend changes it there.
    bleio_characteristic_clear_observer(self->characteristic);
    self->characteristic = nullptr;
    common_hal_mcu_disable_interrupts();
    ringbuf_init(&self->ringbuf, nullptr, 0);
    common_hal_mcu_enable_interrupts();
}
