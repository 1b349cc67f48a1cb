/*
 * UUID records: one 16-byte little-endian form for both sizes, so equality
 * and packing never branch on how a UUID was made. Bytes 12-13 carry the
 * 16-bit value in both.
 */
#include <cstring>

#include "ports/zephyr-tn/common-hal/_bleio/bleio.h"
#include "zephyr/bluetooth/uuid.h"

namespace {

// Builds, compares and packs UUID records and converts the host's UUIDs into them. Construction is
// the single place that fills a record, so bytes 12-13 and the uuid16 field cannot drift apart
// there. The size field then decides how many bytes are packed and how two records are compared.
constexpr size_t uuid16_offset = 12;

void store_uuid16(uint8_t* uuid128, uint32_t uuid16) {
    uuid128[uuid16_offset] = static_cast<uint8_t>(uuid16);
    uuid128[uuid16_offset + 1] = static_cast<uint8_t>(uuid16 >> 8);
}

}  // namespace

void common_hal_bleio_uuid_construct(bleio_uuid_obj_t* self, uint32_t uuid16, const uint8_t* uuid128) {
    memset(self->uuid128, 0, sizeof(self->uuid128));
    self->size = uuid128 == nullptr ? 2 : 16;
    if (uuid128 != nullptr) {
        memcpy(self->uuid128, uuid128, sizeof(self->uuid128));
    }
    // Must follow the copy, because it overwrites bytes 12-13 of the caller's UUID. With uuid16
    // 0x180F they become 0x0F, 0x18.
    store_uuid16(self->uuid128, uuid16);
    self->uuid16 = static_cast<uint16_t>(uuid16);
}

uint32_t common_hal_bleio_uuid_get_uuid16(const bleio_uuid_obj_t* self) {
    return self->uuid16;
}

void common_hal_bleio_uuid_get_uuid128(const bleio_uuid_obj_t* self, uint8_t uuid128[16]) {
    memcpy(uuid128, self->uuid128, sizeof(self->uuid128));
}

uint32_t common_hal_bleio_uuid_get_size(const bleio_uuid_obj_t* self) {
    return self->size * 8u;
}

void common_hal_bleio_uuid_pack_into(const bleio_uuid_obj_t* self, uint8_t* buf) {
    // The caller's buffer needs room for 2 bytes here but 16 below; no length is passed in to
    // check.
    if (self->size == 2) {
        buf[0] = static_cast<uint8_t>(self->uuid16);
        buf[1] = static_cast<uint8_t>(self->uuid16 >> 8);
        return;
    }
    memcpy(buf, self->uuid128, sizeof(self->uuid128));
}

bool bleio_uuid_equal(const bleio_uuid_obj_t* a, const bleio_uuid_obj_t* b) {
    if (a->size == 2 && b->size == 2) {
        return a->uuid16 == b->uuid16;
    }
    // Reached when at least one side is 16 bytes long. A 16-bit record is zero outside bytes
    // 12-13, so it matches only a 128-bit one that is zero there too.
    return memcmp(a->uuid128, b->uuid128, sizeof(a->uuid128)) == 0;
}

bleio_uuid_obj_t* bleio_uuid_from_zephyr(const bt_uuid* uuid) {
    auto* self = qx_obj_malloc<bleio_uuid_obj_t>(&bleio_uuid_type);
    if (uuid->type == BT_UUID_TYPE_16) {
        common_hal_bleio_uuid_construct(self, BT_UUID_16(uuid)->val, nullptr);
        return self;
    }
    uint8_t uuid128[16];
    if (uuid->type == BT_UUID_TYPE_128) {
        memcpy(uuid128, BT_UUID_128(uuid)->val, sizeof(uuid128));
    } else {
        // A 32-bit UUID stands for the Bluetooth base UUID with bytes 12-15 replaced.
        static constexpr uint8_t base[16] = {0xfb, 0x34, 0x9b, 0x5f, 0x80, 0x00, 0x00, 0x80,
                                             0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        memcpy(uuid128, base, sizeof(uuid128));
        uint32_t value = reinterpret_cast<const bt_uuid_32*>(uuid)->val;
        for (size_t i = 0; i < 4; i++) {
            // Low byte first: 0x12345678 gives 78 56 34 12 in bytes 12-15, and uuid16 below
            // becomes 0x5678.
            uuid128[uuid16_offset + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    }
    // Passing the value already in bytes 12-13 makes the constructor's overwrite leave the 16
    // bytes unchanged.
    common_hal_bleio_uuid_construct(self, uuid128[uuid16_offset] | uuid128[uuid16_offset + 1] << 8, uuid128);
    return self;
}
