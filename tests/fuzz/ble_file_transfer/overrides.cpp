// The transfer characteristic's packet buffer, in memory: packets come from
// the fuzz input, replies go to a byte stream the target checks, and the
// outgoing packet length is what the input chose (negative: no link).
#include <cstdlib>
#include <deque>
#include <vector>

#include "shared-bindings/_bleio/PacketBuffer.h"
#include "tests/fuzz/ble_file_transfer/fake_link.h"

namespace fake_link {
std::deque<std::vector<uint8_t>> incoming;
std::vector<uint8_t> replies;
int packet_length = 20;
}  // namespace fake_link

qx_int_t common_hal_bleio_packet_buffer_readinto(bleio_packet_buffer_obj_t*, uint8_t* data, size_t len) {
    if (fake_link::incoming.empty()) {
        return 0;
    }
    std::vector<uint8_t> packet = std::move(fake_link::incoming.front());
    fake_link::incoming.pop_front();
    if (packet.size() > len) {
        return static_cast<qx_int_t>(len) - static_cast<qx_int_t>(packet.size());
    }
    std::copy(packet.begin(), packet.end(), data);
    return static_cast<qx_int_t>(packet.size());
}

qx_int_t common_hal_bleio_packet_buffer_write(bleio_packet_buffer_obj_t*, const uint8_t* data, size_t len,
                                              const uint8_t* header, size_t header_len) {
    if (fake_link::packet_length < 0) {
        return -1;
    }
    // The real buffer raises here, which the workflow step has no handler for.
    if (len + header_len > static_cast<size_t>(fake_link::packet_length)) {
        abort();
    }
    fake_link::replies.insert(fake_link::replies.end(), header, header + header_len);
    fake_link::replies.insert(fake_link::replies.end(), data, data + len);
    return static_cast<qx_int_t>(len + header_len);
}

void common_hal_bleio_packet_buffer_flush(bleio_packet_buffer_obj_t*) {}

qx_int_t common_hal_bleio_packet_buffer_get_outgoing_packet_length(bleio_packet_buffer_obj_t*) {
    return fake_link::packet_length;
}
