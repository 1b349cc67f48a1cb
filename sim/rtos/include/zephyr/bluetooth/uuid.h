// Bluetooth UUIDs in the host's form: a type tag followed by the value, 16,
// 32 or 128 bits; a 128-bit value is stored little-endian (byte 0 is the last
// byte of the text form). Short UUIDs stand for the Bluetooth base UUID
// 00000000-0000-1000-8000-00805F9B34FB with bytes 12-15 replaced, so a short
// and a long UUID can compare equal.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

inline constexpr uint8_t BT_UUID_TYPE_16 = 0;
inline constexpr uint8_t BT_UUID_TYPE_32 = 1;
inline constexpr uint8_t BT_UUID_TYPE_128 = 2;

inline constexpr size_t BT_UUID_SIZE_16 = 2;
inline constexpr size_t BT_UUID_SIZE_32 = 4;
inline constexpr size_t BT_UUID_SIZE_128 = 16;
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" and its terminator.
inline constexpr size_t BT_UUID_STR_LEN = 37;

struct bt_uuid {
    uint8_t type;
};

struct bt_uuid_16 {
    struct bt_uuid uuid;
    uint16_t val;
};

struct bt_uuid_32 {
    struct bt_uuid uuid;
    uint32_t val;
};

struct bt_uuid_128 {
    struct bt_uuid uuid;
    uint8_t val[16];
};

// 0 when the two name the same UUID (whatever their sizes), else non-zero.
int bt_uuid_cmp(const struct bt_uuid* u1, const struct bt_uuid* u2);
// Fills `uuid` (room for a bt_uuid_128) from 2, 4 or 16 little-endian bytes;
// false for any other length.
bool bt_uuid_create(struct bt_uuid* uuid, const uint8_t* data, uint8_t data_len);
// The text form: "xxxx" for 16 bits, "xxxxxxxx" for 32, the dashed form for 128.
void bt_uuid_to_str(const struct bt_uuid* uuid, char* str, size_t len);
}

// Constant UUIDs by value, each one object in read-only memory.
template <uint16_t V>
inline constexpr bt_uuid_16 tn_bt_uuid16_v{{BT_UUID_TYPE_16}, V};
#define BT_UUID_INIT_16(value) {{BT_UUID_TYPE_16}, (value)}
#define BT_UUID_INIT_128(...) {{BT_UUID_TYPE_128}, {__VA_ARGS__}}
#define BT_UUID_DECLARE_16(value) (&tn_bt_uuid16_v<(value)>.uuid)
#define BT_UUID_16(u) (reinterpret_cast<const struct bt_uuid_16*>(u))
#define BT_UUID_128(u) (reinterpret_cast<const struct bt_uuid_128*>(u))

inline constexpr uint16_t BT_UUID_GAP_VAL = 0x1800;
inline constexpr uint16_t BT_UUID_GATT_VAL = 0x1801;
inline constexpr uint16_t BT_UUID_GATT_PRIMARY_VAL = 0x2800;
inline constexpr uint16_t BT_UUID_GATT_SECONDARY_VAL = 0x2801;
inline constexpr uint16_t BT_UUID_GATT_INCLUDE_VAL = 0x2802;
inline constexpr uint16_t BT_UUID_GATT_CHRC_VAL = 0x2803;
inline constexpr uint16_t BT_UUID_GATT_CEP_VAL = 0x2900;
inline constexpr uint16_t BT_UUID_GATT_CUD_VAL = 0x2901;
inline constexpr uint16_t BT_UUID_GATT_CCC_VAL = 0x2902;
inline constexpr uint16_t BT_UUID_GATT_SCC_VAL = 0x2903;
inline constexpr uint16_t BT_UUID_GAP_DEVICE_NAME_VAL = 0x2a00;
inline constexpr uint16_t BT_UUID_GAP_APPEARANCE_VAL = 0x2a01;
inline constexpr uint16_t BT_UUID_GATT_SC_VAL = 0x2a05;
inline constexpr uint16_t BT_UUID_GATT_CLIENT_FEATURES_VAL = 0x2b29;
inline constexpr uint16_t BT_UUID_GATT_DB_HASH_VAL = 0x2b2a;
inline constexpr uint16_t BT_UUID_GATT_SERVER_FEATURES_VAL = 0x2b3a;

#define BT_UUID_GAP BT_UUID_DECLARE_16(BT_UUID_GAP_VAL)
#define BT_UUID_GATT BT_UUID_DECLARE_16(BT_UUID_GATT_VAL)
#define BT_UUID_GATT_PRIMARY BT_UUID_DECLARE_16(BT_UUID_GATT_PRIMARY_VAL)
#define BT_UUID_GATT_SECONDARY BT_UUID_DECLARE_16(BT_UUID_GATT_SECONDARY_VAL)
#define BT_UUID_GATT_INCLUDE BT_UUID_DECLARE_16(BT_UUID_GATT_INCLUDE_VAL)
#define BT_UUID_GATT_CHRC BT_UUID_DECLARE_16(BT_UUID_GATT_CHRC_VAL)
#define BT_UUID_GATT_CEP BT_UUID_DECLARE_16(BT_UUID_GATT_CEP_VAL)
#define BT_UUID_GATT_CUD BT_UUID_DECLARE_16(BT_UUID_GATT_CUD_VAL)
#define BT_UUID_GATT_CCC BT_UUID_DECLARE_16(BT_UUID_GATT_CCC_VAL)
#define BT_UUID_GATT_SCC BT_UUID_DECLARE_16(BT_UUID_GATT_SCC_VAL)
#define BT_UUID_GAP_DEVICE_NAME BT_UUID_DECLARE_16(BT_UUID_GAP_DEVICE_NAME_VAL)
#define BT_UUID_GAP_APPEARANCE BT_UUID_DECLARE_16(BT_UUID_GAP_APPEARANCE_VAL)
#define BT_UUID_GATT_SC BT_UUID_DECLARE_16(BT_UUID_GATT_SC_VAL)
