// A characteristic value as the firmware keeps one for the GATT tests: bytes
// up to a fixed room, a write beyond it refused with "invalid offset" and
// nothing stored, a length that grows and never shrinks. The attribute's
// user data is the value.
#pragma once

#include <algorithm>
#include <cstring>

#include "zephyr/bluetooth/gatt.h"

struct test_value {
    uint8_t bytes[64];
    uint16_t len;
};

inline ssize_t test_value_read(bt_conn* conn, const bt_gatt_attr* attr, void* buf, uint16_t len, uint16_t offset) {
    auto* v = static_cast<test_value*>(attr->user_data);
    return bt_gatt_attr_read(conn, attr, buf, len, offset, v->bytes, v->len);
}

inline ssize_t test_value_write(bt_conn*, const bt_gatt_attr* attr, const void* buf, uint16_t len, uint16_t offset,
                                uint8_t) {
    auto* v = static_cast<test_value*>(attr->user_data);
    if (offset + len > sizeof v->bytes) {
        return BT_GATT_ERR(BT_ATT_ERR_INVALID_OFFSET);
    }
    memcpy(v->bytes + offset, buf, len);
    v->len = std::max<uint16_t>(v->len, uint16_t(offset + len));
    return len;
}
