// _bleio.CharacteristicBuffer and the port operations behind it.
#pragma once

#include "ports/zephyr-tn/common-hal/_bleio/CharacteristicBuffer.h"

extern const qx_obj_type_t bleio_characteristic_buffer_type;

// The ring in the collected heap.
void common_hal_bleio_characteristic_buffer_construct(bleio_characteristic_buffer_obj_t* self,
                                                      bleio_characteristic_obj_t* characteristic, float timeout,
                                                      size_t buffer_size);
// Over caller storage (the workflow's); static_handler_entry is unused on this port.
void _common_hal_bleio_characteristic_buffer_construct(bleio_characteristic_buffer_obj_t* self,
                                                       bleio_characteristic_obj_t* characteristic, uint8_t* buffer,
                                                       size_t size, float timeout, void* static_handler_entry,
                                                       bool watch_for_interrupt_char);
// Waits up to the time-out for len bytes; returns what is there (0 on an interrupt).
size_t common_hal_bleio_characteristic_buffer_read(bleio_characteristic_buffer_obj_t* self, uint8_t* data,
                                                   size_t len, int* errcode);
uint32_t common_hal_bleio_characteristic_buffer_rx_characters_available(bleio_characteristic_buffer_obj_t* self);
void common_hal_bleio_characteristic_buffer_clear_rx_buffer(bleio_characteristic_buffer_obj_t* self);
bool common_hal_bleio_characteristic_buffer_connected(bleio_characteristic_buffer_obj_t* self);
bool common_hal_bleio_characteristic_buffer_deinited(const bleio_characteristic_buffer_obj_t* self);
void common_hal_bleio_characteristic_buffer_deinit(bleio_characteristic_buffer_obj_t* self);
