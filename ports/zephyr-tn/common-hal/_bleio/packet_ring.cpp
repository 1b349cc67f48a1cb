// The length-prefixed packet ring of a PacketBuffer.
#include "ports/zephyr-tn/common-hal/_bleio/packet_ring.h"

namespace {

// The length of the oldest packet, or -1 when no whole length is stored.
int peek_length(const ringbuf_t* r) {
    if (ringbuf_num_filled(r) < BLEIO_PACKET_HEADER) {
        return -1;
    }
    // The two length bytes may straddle the end of the storage: with size 10 and next_read 9, the
    // high byte is at index 0.
    size_t second = r->next_read + 1 == r->size ? 0 : r->next_read + 1;
    return r->buf[r->next_read] | r->buf[second] << 8;
}

// Discards the oldest packet; false when the ring held no readable one (it is then emptied).
bool drop_oldest(ringbuf_t* r) {
    int len = peek_length(r);
    // A length that claims more bytes than are stored cannot be skipped over, so the ring is
    // emptied, which also ends the loop in push.
    if (len < 0 || ringbuf_num_filled(r) < BLEIO_PACKET_HEADER + static_cast<size_t>(len)) {
        ringbuf_clear(r);
        return false;
    }
    ringbuf_discard_n(r, BLEIO_PACKET_HEADER + static_cast<size_t>(len));
    return true;
}

}  // namespace

size_t bleio_packet_ring_bytes(size_t buffer_size, size_t max_packet_size) {
    size_t per_packet = max_packet_size + BLEIO_PACKET_HEADER;
    // Dividing the limit keeps the product from overflowing: for 244-byte packets, 32767 / 246
    // allows at most 133 of them.
    if (buffer_size == 0 || per_packet > BLEIO_PACKET_RING_MAX || buffer_size > BLEIO_PACKET_RING_MAX / per_packet) {
        return 0;
    }
    return buffer_size * per_packet;
}

bool bleio_packet_ring_push(ringbuf_t* r, const uint8_t* data, size_t len) {
    if (len > UINT16_MAX || len + BLEIO_PACKET_HEADER > r->size) {
        return false;
    }
    // Relies on the size check above: once drop_oldest returns false the ring is empty, and the
    // packet is known to fit.
    while (ringbuf_num_empty(r) < len + BLEIO_PACKET_HEADER && drop_oldest(r)) {
    }
    ringbuf_put(r, static_cast<uint8_t>(len & 0xFF));
    ringbuf_put(r, static_cast<uint8_t>(len >> 8));
    ringbuf_put_n(r, data, len);
    return true;
}

int bleio_packet_ring_pop(ringbuf_t* r, uint8_t* out, size_t room) {
    int len = peek_length(r);
    if (len < 0) {
        return 0;
    }
    size_t packet = BLEIO_PACKET_HEADER + static_cast<size_t>(len);
    if (static_cast<size_t>(len) > room) {
        if (ringbuf_num_filled(r) >= packet) {
            ringbuf_discard_n(r, packet);
        }
        // A 25-byte packet with room for 20 gives -5.
        return static_cast<int>(room) - len;
    }
    ringbuf_discard_n(r, BLEIO_PACKET_HEADER);
    ringbuf_get_n(r, out, static_cast<size_t>(len));
    // An empty packet also returns 0, though its header has been consumed.
    return len;
}
