/*
 * The incoming side of a PacketBuffer: whole packets in a byte ring, each a
 * 16-bit little-endian length followed by its bytes. The receive thread never
 * waits for the reader, so room is made by dropping the oldest packets; a
 * packet that could not fit even an empty ring is dropped whole and the
 * packets already waiting are kept. Rings stay below 32768 bytes, the most
 * the board's 16-bit ring indices (running over twice the size) address.
 * No locking here: the PacketBuffer serialises the two threads.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/ringbuf.h"

inline constexpr size_t BLEIO_PACKET_RING_MAX = 32767;
inline constexpr size_t BLEIO_PACKET_HEADER = 2;

// Ring bytes for `buffer_size` packets of `max_packet_size`; 0 when that overflows the ring's limit.
size_t bleio_packet_ring_bytes(size_t buffer_size, size_t max_packet_size);
// False when the packet was dropped (longer than the whole ring or than a 16-bit length).
bool bleio_packet_ring_push(ringbuf_t* r, const uint8_t* data, size_t len);
// 0 when no packet waits; the packet's length once copied; a packet longer than `room` is discarded
// and room - length (negative) returned.
int bleio_packet_ring_pop(ringbuf_t* r, uint8_t* out, size_t room);
