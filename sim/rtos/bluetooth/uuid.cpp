// UUIDs compared and built in the host's form: every UUID widens to its
// 128-bit little-endian value over the Bluetooth base UUID.
#include <cstdio>
#include <cstring>

#include "zephyr/bluetooth/uuid.h"

namespace {

// 00000000-0000-1000-8000-00805F9B34FB, little-endian.
constexpr uint8_t base[16] = {0xfb, 0x34, 0x9b, 0x5f, 0x80, 0x00, 0x00, 0x80,
                              0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Puts a short UUID into bytes 12 to 15, the top of the little-endian value, which base leaves
// zero. A 16-bit 0x180f gives out[12] = 0x0f and out[13] = 0x18, with the two bytes above them
// zero.
void widen(const bt_uuid* u, uint8_t out[16]) {
    memcpy(out, base, 16);
    uint32_t v = 0;
    switch (u->type) {
    case BT_UUID_TYPE_16:
        v = reinterpret_cast<const bt_uuid_16*>(u)->val;
        break;
    case BT_UUID_TYPE_32:
        v = reinterpret_cast<const bt_uuid_32*>(u)->val;
        break;
    // Every type other than the two short ones is read as 128-bit, so u must then point into a
    // full bt_uuid_128.
    default:
        memcpy(out, reinterpret_cast<const bt_uuid_128*>(u)->val, 16);
        return;
    }
    for (int i = 0; i < 4; i++) {
        out[12 + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

}  // namespace

extern "C" {

// Widths don't matter: a 16-bit 0x180f equals a 32-bit 0x0000180f. The bytes are compared from the
// least significant up, so the sign of a nonzero result is not numeric order.
int bt_uuid_cmp(const struct bt_uuid* u1, const struct bt_uuid* u2) {
    uint8_t a[16];
    uint8_t b[16];
    widen(u1, a);
    widen(u2, b);
    return memcmp(a, b, 16);
}

// data is little-endian, and uuid must have room for the form that data_len selects. Any other
// length returns false and leaves uuid untouched.
bool bt_uuid_create(struct bt_uuid* uuid, const uint8_t* data, uint8_t data_len) {
    switch (data_len) {
    case 2:
        reinterpret_cast<bt_uuid_16*>(uuid)->uuid.type = BT_UUID_TYPE_16;
        reinterpret_cast<bt_uuid_16*>(uuid)->val = static_cast<uint16_t>(data[0] | data[1] << 8);
        return true;
    case 4:
        reinterpret_cast<bt_uuid_32*>(uuid)->uuid.type = BT_UUID_TYPE_32;
        reinterpret_cast<bt_uuid_32*>(uuid)->val =
            uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
        return true;
    case 16:
        reinterpret_cast<bt_uuid_128*>(uuid)->uuid.type = BT_UUID_TYPE_128;
        memcpy(reinterpret_cast<bt_uuid_128*>(uuid)->val, data, 16);
        return true;
    default:
        return false;
    }
}

// Output is cut to len including the terminator; the three forms need 5, 9 and 37 bytes to fit
// whole.
void bt_uuid_to_str(const struct bt_uuid* uuid, char* str, size_t len) {
    if (uuid->type == BT_UUID_TYPE_16) {
        snprintf(str, len, "%04x", reinterpret_cast<const bt_uuid_16*>(uuid)->val);
        return;
    }
    if (uuid->type == BT_UUID_TYPE_32) {
        snprintf(str, len, "%08x", reinterpret_cast<const bt_uuid_32*>(uuid)->val);
        return;
    }
    // The value is stored little-endian, so it prints from v[15] down.
    const uint8_t* v = reinterpret_cast<const bt_uuid_128*>(uuid)->val;
    snprintf(str, len, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", v[15], v[14], v[13],
             v[12], v[11], v[10], v[9], v[8], v[7], v[6], v[5], v[4], v[3], v[2], v[1], v[0]);
}
}
