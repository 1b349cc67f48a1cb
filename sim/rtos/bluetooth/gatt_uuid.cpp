// UUIDs between the host's form (16, 32 or 128 bits behind a type tag) and
// the air's (2 or 16 little-endian bytes: a 32-bit UUID travels in its
// 128-bit form).
#include <cstring>

#include "sim/rtos/bluetooth/gatt_internal.h"

namespace tn_gatt {

namespace {

// The Bluetooth base UUID, little-endian, with bytes 12 to 15 for the short value.
constexpr uint8_t base_uuid[16] = {0xFB, 0x34, 0x9B, 0x5F, 0x80, 0x00, 0x00, 0x80,
                                   0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

}  // namespace

tn_att::uuid att_uuid(const bt_uuid* u) {
    tn_att::uuid out{};
    if (!u) {
        return out;
    }
    switch (u->type) {
        case BT_UUID_TYPE_16: return tn_att::uuid16(BT_UUID_16(u)->val);
        case BT_UUID_TYPE_32: {
            uint32_t v = reinterpret_cast<const bt_uuid_32*>(u)->val;
            out.len = 16;
            memcpy(out.bytes, base_uuid, 16);
            for (int i = 0; i < 4; i++) {
                out.bytes[12 + i] = uint8_t(v >> (8 * i));
            }
            return out;
        }
        default:
            out.len = 16;
            memcpy(out.bytes, BT_UUID_128(u)->val, 16);
            return out;
    }
}

host_uuid to_host(const tn_att::uuid& u) {
    host_uuid h{};
    if (u.len == 2) {
        h.u16 = {{BT_UUID_TYPE_16}, tn_att::get16(u.bytes)};
        return h;
    }
    h.u128.uuid.type = BT_UUID_TYPE_128;
    memcpy(h.u128.val, u.bytes, 16);
    return h;
}

}  // namespace tn_gatt
