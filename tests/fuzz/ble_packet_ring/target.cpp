// A PacketBuffer's incoming ring fed what a peer chooses: packets of any
// length in any order, read back into buffers of any size, checked against a
// model that keeps whole packets and drops the oldest for room. Input: two
// bytes of ring size, then operations: a byte below 0x80 pushes a packet of
// that many following bytes, a byte from 0x80 pops into a buffer of
// (byte & 0x7f) * 3 bytes.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <vector>

#include "ports/zephyr-tn/common-hal/_bleio/packet_ring.h"

namespace {

using packet = std::vector<uint8_t>;

size_t model_bytes(const std::deque<packet>& q) {
    size_t n = 0;
    for (const packet& p : q) {
        n += p.size() + BLEIO_PACKET_HEADER;
    }
    return n;
}

void model_push(std::deque<packet>& q, size_t size, const packet& p) {
    if (p.size() + BLEIO_PACKET_HEADER > size) {
        return;
    }
    while (size - model_bytes(q) < p.size() + BLEIO_PACKET_HEADER) {
        q.pop_front();
    }
    q.push_back(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    size_t ring_size = (data[0] | data[1] << 8) % 700 + 1;
    std::vector<uint8_t> storage(ring_size);
    ringbuf_t ring;
    ringbuf_init(&ring, storage.data(), ring_size);
    std::deque<packet> model;
    size_t at = 2;
    while (at < size) {
        uint8_t op = data[at++];
        if (op < 0x80) {
            size_t len = op < size - at ? op : size - at;
            packet p(data + at, data + at + len);
            at += len;
            bool kept = bleio_packet_ring_push(&ring, p.data(), p.size());
            if (kept != (p.size() + BLEIO_PACKET_HEADER <= ring_size)) {
                abort();
            }
            model_push(model, ring_size, p);
            continue;
        }
        size_t room = (op & 0x7f) * 3u;
        std::vector<uint8_t> out(room + 1);
        int n = bleio_packet_ring_pop(&ring, out.data(), room);
        if (model.empty()) {
            if (n != 0) {
                abort();
            }
            continue;
        }
        packet expected = model.front();
        model.pop_front();
        if (expected.size() > room) {
            if (n != static_cast<int>(room) - static_cast<int>(expected.size())) {
                abort();
            }
            continue;
        }
        if (n != static_cast<int>(expected.size()) || !std::equal(expected.begin(), expected.end(), out.begin())) {
            abort();
        }
    }
    if (ringbuf_num_filled(&ring) != model_bytes(model)) {
        abort();
    }
    return 0;
}
