// A CharacteristicBuffer: a characteristic's writes and notifications as a byte stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ports/zephyr-tn/common-hal/_bleio/Characteristic.h"
#include "py/ringbuf.h"

struct bleio_characteristic_buffer_obj_t {
    qx_obj_base_t base;
    bleio_characteristic_obj_t* characteristic;  // null after deinit
    uint32_t timeout_ms;
    ringbuf_t ringbuf;  // guarded by the critical section
    bool watch_for_interrupt_char;
};

void bleio_characteristic_buffer_extend(bleio_characteristic_buffer_obj_t* self, const uint8_t* data, size_t len);
