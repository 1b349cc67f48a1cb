// _bleio.PacketBuffer and the port operations behind it.
#pragma once

#include "ports/zephyr-tn/common-hal/_bleio/PacketBuffer.h"

extern const qx_obj_type_t bleio_packet_buffer_type;

// The ring holds buffer_size packets of max_packet_size (checked by the caller against the ring's limit).
void common_hal_bleio_packet_buffer_construct(bleio_packet_buffer_obj_t* self,
                                              bleio_characteristic_obj_t* characteristic, size_t buffer_size,
                                              size_t max_packet_size);
// Over caller storage (the workflow's static buffers).
void _common_hal_bleio_packet_buffer_construct(bleio_packet_buffer_obj_t* self,
                                               bleio_characteristic_obj_t* characteristic, uint8_t* incoming_buffer,
                                               size_t incoming_size, uint8_t* outgoing1, uint8_t* outgoing2,
                                               size_t max_packet_size);
// Bytes queued or sent; -1 when nothing could be.
qx_int_t common_hal_bleio_packet_buffer_write(bleio_packet_buffer_obj_t* self, const uint8_t* data, size_t len,
                                              const uint8_t* header, size_t header_len);
// The packet's length; 0 for none; negative (len - packet length) when it did not fit and was dropped.
qx_int_t common_hal_bleio_packet_buffer_readinto(bleio_packet_buffer_obj_t* self, uint8_t* data, size_t len);
void common_hal_bleio_packet_buffer_flush(bleio_packet_buffer_obj_t* self);
// -1 when unknown (no link).
qx_int_t common_hal_bleio_packet_buffer_get_incoming_packet_length(bleio_packet_buffer_obj_t* self);
qx_int_t common_hal_bleio_packet_buffer_get_outgoing_packet_length(bleio_packet_buffer_obj_t* self);
bool common_hal_bleio_packet_buffer_connected(bleio_packet_buffer_obj_t* self);
bool common_hal_bleio_packet_buffer_deinited(const bleio_packet_buffer_obj_t* self);
void common_hal_bleio_packet_buffer_deinit(bleio_packet_buffer_obj_t* self);
