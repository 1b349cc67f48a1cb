// Bluetooth device addresses: six bytes, least significant first (the order
// on the air), and the LE address type beside them. A random address's two
// top bits say its kind: 11 static, 01 resolvable private, 00 non-resolvable.
#pragma once

#include <cstdint>
#include <cstring>

extern "C" {

inline constexpr uint8_t BT_ADDR_LE_PUBLIC = 0x00;
inline constexpr uint8_t BT_ADDR_LE_RANDOM = 0x01;
inline constexpr uint8_t BT_ADDR_LE_PUBLIC_ID = 0x02;
inline constexpr uint8_t BT_ADDR_LE_RANDOM_ID = 0x03;

inline constexpr size_t BT_ADDR_SIZE = 6;
// "xx:xx:xx:xx:xx:xx (random)" and its terminator.
inline constexpr size_t BT_ADDR_LE_STR_LEN = 30;

typedef struct {
    uint8_t val[6];
} bt_addr_t;

typedef struct {
    uint8_t type;
    bt_addr_t a;
} bt_addr_le_t;

inline constexpr bt_addr_le_t tn_bt_addr_le_any{0, {{0, 0, 0, 0, 0, 0}}};
#define BT_ADDR_LE_ANY (&tn_bt_addr_le_any)

#define BT_ADDR_IS_RPA(a) (((a)->val[5] & 0xc0) == 0x40)
#define BT_ADDR_IS_NRPA(a) (((a)->val[5] & 0xc0) == 0x00)
#define BT_ADDR_IS_STATIC(a) (((a)->val[5] & 0xc0) == 0xc0)

inline int bt_addr_le_cmp(const bt_addr_le_t* a, const bt_addr_le_t* b) {
    return memcmp(a, b, sizeof(*a));
}

inline bool bt_addr_le_eq(const bt_addr_le_t* a, const bt_addr_le_t* b) {
    return bt_addr_le_cmp(a, b) == 0;
}

inline void bt_addr_le_copy(bt_addr_le_t* dst, const bt_addr_le_t* src) {
    memcpy(dst, src, sizeof(*dst));
}

// Writes the text form into `str` (at most `len` bytes with the terminator)
// and returns the length it has, as snprintf does.
int bt_addr_le_to_str(const bt_addr_le_t* addr, char* str, size_t len);
}
