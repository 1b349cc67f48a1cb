/*
 * Byte ring. Bulk moves copy in at most two pieces, split where the ring wraps;
 * the indexes always stay below size.
 */
#include "py/ringbuf.h"

#include <cstring>

#include "py/misc.h"

namespace {

// Moves an index forward and wraps it at most once, so index must be below size and n no larger
// than size. With size 8, index 6 and n 3, 9 wraps to 1. The single-byte and bulk calls share this
// step and change used along with it, which is what tells a full ring from an empty one when both
// indexes are equal.
size_t advance(const ringbuf_t* r, size_t index, size_t n) {
    index += n;
    return index >= r->size ? index - r->size : index;
}

}  // namespace

bool ringbuf_init(ringbuf_t* r, uint8_t* buffer, size_t size) {
    r->buf = buffer;
    r->size = size;
    ringbuf_clear(r);
    return buffer != nullptr;
}

bool ringbuf_alloc(ringbuf_t* r, size_t size) {
    return ringbuf_init(r, m_new<uint8_t>(size), size);
}

// Only the counters are reset; the old bytes stay in the buffer.
void ringbuf_clear(ringbuf_t* r) {
    r->used = 0;
    r->next_read = 0;
    r->next_write = 0;
}

int ringbuf_get(ringbuf_t* r) {
    if (r->used == 0) {
        return -1;
    }
    uint8_t b = r->buf[r->next_read];
    r->next_read = advance(r, r->next_read, 1);
    r->used--;
    return b;
}

int ringbuf_put(ringbuf_t* r, uint8_t byte) {
    if (r->used == r->size) {
        return -1;
    }
    r->buf[r->next_write] = byte;
    r->next_write = advance(r, r->next_write, 1);
    r->used++;
    return 0;
}

int ringbuf_get16(ringbuf_t* r) {
    if (r->used < 2) {
        return -1;
    }
    // The high byte is taken in its own statement because C++ does not fix the order in which the
    // operands of | are evaluated.
    int hi = ringbuf_get(r);
    return (hi << 8) | ringbuf_get(r);
}

int ringbuf_put16(ringbuf_t* r, uint16_t value) {
    if (ringbuf_num_empty(r) < 2) {
        return -1;
    }
    ringbuf_put(r, static_cast<uint8_t>(value >> 8));
    ringbuf_put(r, static_cast<uint8_t>(value));
    return 0;
}

size_t ringbuf_put_n(ringbuf_t* r, const uint8_t* bytes, size_t n) {
    n = QX_MIN(n, ringbuf_num_empty(r));
    // The piece up to the buffer's end. With size 8, next_write 6 and n 5, 2 bytes go to the end,
    // 3 to the start, and next_write becomes 3.
    size_t first = QX_MIN(n, r->size - r->next_write);
    if (n == 0) {
        return 0;
    }
    memcpy(r->buf + r->next_write, bytes, first);
    memcpy(r->buf, bytes + first, n - first);
    r->next_write = advance(r, r->next_write, n);
    r->used += n;
    return n;
}

size_t ringbuf_get_n(ringbuf_t* r, uint8_t* out, size_t n) {
    n = QX_MIN(n, r->used);
    // The same split as in ringbuf_put_n, measured from next_read.
    size_t first = QX_MIN(n, r->size - r->next_read);
    if (n == 0) {
        return 0;
    }
    memcpy(out, r->buf + r->next_read, first);
    memcpy(out + first, r->buf, n - first);
    r->next_read = advance(r, r->next_read, n);
    r->used -= n;
    return n;
}

// Drops the oldest bytes without copying them; asking for more than is held empties the ring.
size_t ringbuf_discard_n(ringbuf_t* r, size_t n) {
    n = QX_MIN(n, r->used);
    if (n != 0) {
        r->next_read = advance(r, r->next_read, n);
        r->used -= n;
    }
    return n;
}
