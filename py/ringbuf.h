/*
 * A byte ring over caller or heap memory. `used` counts the bytes held, so all
 * `size` bytes are usable and empty and full need no spare slot. No locking:
 * each ring's users serialise their access themselves.
 */
#pragma once

#include <cstddef>
#include <cstdint>

struct ringbuf_t {
    uint8_t* buf;
    size_t size;
    size_t used;
    size_t next_read;
    size_t next_write;
};

bool ringbuf_init(ringbuf_t* r, uint8_t* buffer, size_t size);
// Heap memory; raises MemoryError when it cannot be had.
bool ringbuf_alloc(ringbuf_t* r, size_t size);
void ringbuf_clear(ringbuf_t* r);

inline size_t ringbuf_num_empty(const ringbuf_t* r) { return r->size - r->used; }
inline size_t ringbuf_num_filled(const ringbuf_t* r) { return r->used; }

// A byte, or -1 when empty / full.
int ringbuf_get(ringbuf_t* r);
int ringbuf_put(ringbuf_t* r, uint8_t byte);
// High byte first; all or nothing.
int ringbuf_get16(ringbuf_t* r);
int ringbuf_put16(ringbuf_t* r, uint16_t value);

// Counts moved: as many as fit / as many as held.
size_t ringbuf_put_n(ringbuf_t* r, const uint8_t* bytes, size_t n);
size_t ringbuf_get_n(ringbuf_t* r, uint8_t* out, size_t n);
size_t ringbuf_discard_n(ringbuf_t* r, size_t n);
