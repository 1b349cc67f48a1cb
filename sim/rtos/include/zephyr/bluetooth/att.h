// The Attribute Protocol's error codes (the status a GATT request completes
// with) and its sizes. A GATT attribute callback refuses with BT_GATT_ERR(code).
#pragma once

#include <cstdint>

extern "C" {

inline constexpr uint8_t BT_ATT_ERR_SUCCESS = 0x00;
inline constexpr uint8_t BT_ATT_ERR_INVALID_HANDLE = 0x01;
inline constexpr uint8_t BT_ATT_ERR_READ_NOT_PERMITTED = 0x02;
inline constexpr uint8_t BT_ATT_ERR_WRITE_NOT_PERMITTED = 0x03;
inline constexpr uint8_t BT_ATT_ERR_INVALID_PDU = 0x04;
inline constexpr uint8_t BT_ATT_ERR_AUTHENTICATION = 0x05;
inline constexpr uint8_t BT_ATT_ERR_NOT_SUPPORTED = 0x06;
inline constexpr uint8_t BT_ATT_ERR_INVALID_OFFSET = 0x07;
inline constexpr uint8_t BT_ATT_ERR_AUTHORIZATION = 0x08;
inline constexpr uint8_t BT_ATT_ERR_PREPARE_QUEUE_FULL = 0x09;
inline constexpr uint8_t BT_ATT_ERR_ATTRIBUTE_NOT_FOUND = 0x0a;
inline constexpr uint8_t BT_ATT_ERR_ATTRIBUTE_NOT_LONG = 0x0b;
inline constexpr uint8_t BT_ATT_ERR_ENCRYPTION_KEY_SIZE = 0x0c;
inline constexpr uint8_t BT_ATT_ERR_INVALID_ATTRIBUTE_LEN = 0x0d;
inline constexpr uint8_t BT_ATT_ERR_UNLIKELY = 0x0e;
inline constexpr uint8_t BT_ATT_ERR_INSUFFICIENT_ENCRYPTION = 0x0f;
inline constexpr uint8_t BT_ATT_ERR_UNSUPPORTED_GROUP_TYPE = 0x10;
inline constexpr uint8_t BT_ATT_ERR_INSUFFICIENT_RESOURCES = 0x11;
inline constexpr uint8_t BT_ATT_ERR_DB_OUT_OF_SYNC = 0x12;
inline constexpr uint8_t BT_ATT_ERR_VALUE_NOT_ALLOWED = 0x13;
// The common profile error codes.
inline constexpr uint8_t BT_ATT_ERR_WRITE_REQ_REJECTED = 0xfc;
inline constexpr uint8_t BT_ATT_ERR_CCC_IMPROPER_CONF = 0xfd;
inline constexpr uint8_t BT_ATT_ERR_PROCEDURE_IN_PROGRESS = 0xfe;
inline constexpr uint8_t BT_ATT_ERR_OUT_OF_RANGE = 0xff;

// Every LE link starts with this MTU until an exchange raises it.
inline constexpr uint16_t BT_ATT_DEFAULT_LE_MTU = 23;
// The longest attribute value.
inline constexpr uint16_t BT_ATT_MAX_ATTRIBUTE_LEN = 512;
}
