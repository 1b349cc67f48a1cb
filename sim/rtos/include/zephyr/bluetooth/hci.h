// The host controller interface as the firmware reaches it: the error codes
// that connection callbacks carry (and that disconnect takes as its reason),
// and synchronous commands. Vendor commands use OGF 0x3f; this controller's
// 0xFC0E sets a transmit power and takes {handle type, handle (16 bits, LE),
// power in dBm (signed byte)}.
#pragma once

#include <cstdint>

#include "zephyr/kernel.h"
#include "zephyr/net_buf.h"

extern "C" {

inline constexpr uint8_t BT_HCI_ERR_SUCCESS = 0x00;
inline constexpr uint8_t BT_HCI_ERR_UNKNOWN_CMD = 0x01;
inline constexpr uint8_t BT_HCI_ERR_UNKNOWN_CONN_ID = 0x02;
inline constexpr uint8_t BT_HCI_ERR_AUTH_FAIL = 0x05;
inline constexpr uint8_t BT_HCI_ERR_PIN_OR_KEY_MISSING = 0x06;
inline constexpr uint8_t BT_HCI_ERR_MEM_CAPACITY_EXCEEDED = 0x07;
inline constexpr uint8_t BT_HCI_ERR_CONN_TIMEOUT = 0x08;
inline constexpr uint8_t BT_HCI_ERR_CONN_LIMIT_EXCEEDED = 0x09;
inline constexpr uint8_t BT_HCI_ERR_CMD_DISALLOWED = 0x0c;
inline constexpr uint8_t BT_HCI_ERR_INSUFFICIENT_RESOURCES = 0x0d;
inline constexpr uint8_t BT_HCI_ERR_UNSUPP_FEATURE_PARAM_VAL = 0x11;
inline constexpr uint8_t BT_HCI_ERR_INVALID_PARAM = 0x12;
inline constexpr uint8_t BT_HCI_ERR_REMOTE_USER_TERM_CONN = 0x13;
inline constexpr uint8_t BT_HCI_ERR_REMOTE_LOW_RESOURCES = 0x14;
inline constexpr uint8_t BT_HCI_ERR_REMOTE_POWER_OFF = 0x15;
inline constexpr uint8_t BT_HCI_ERR_LOCALHOST_TERM_CONN = 0x16;
inline constexpr uint8_t BT_HCI_ERR_PAIRING_NOT_ALLOWED = 0x18;
inline constexpr uint8_t BT_HCI_ERR_UNSUPP_REMOTE_FEATURE = 0x1a;
inline constexpr uint8_t BT_HCI_ERR_INVALID_LL_PARAM = 0x1e;
inline constexpr uint8_t BT_HCI_ERR_UNSPECIFIED = 0x1f;
inline constexpr uint8_t BT_HCI_ERR_LL_RESP_TIMEOUT = 0x22;
inline constexpr uint8_t BT_HCI_ERR_INSUFFICIENT_SECURITY = 0x2f;
inline constexpr uint8_t BT_HCI_ERR_UNACCEPT_CONN_PARAM = 0x3b;
inline constexpr uint8_t BT_HCI_ERR_ADV_TIMEOUT = 0x3c;
inline constexpr uint8_t BT_HCI_ERR_TERM_DUE_TO_MIC_FAIL = 0x3d;
inline constexpr uint8_t BT_HCI_ERR_CONN_FAIL_TO_ESTAB = 0x3e;

inline constexpr uint16_t BT_OGF_VS = 0x3f;
constexpr uint16_t BT_OP(uint16_t ogf, uint16_t ocf) {
    return static_cast<uint16_t>((ocf & 0x03ff) | (ogf << 10));
}
inline constexpr uint16_t BT_HCI_OP_VS_WRITE_TX_POWER_LEVEL = BT_OP(BT_OGF_VS, 0x000e);

// A command buffer for the parameters (room for 255 bytes), or null when
// none is free within `timeout`.
struct net_buf* bt_hci_cmd_alloc(k_timeout_t timeout);
// Sends a command with the parameters in `buf` (which it takes, null for
// none) and waits for its completion. 0, -ENOBUFS when the controller
// answered with an error status, -EAGAIN when the host is not enabled,
// -ENOTSUP for an opcode the controller does not know. With `rsp` non-null
// the completion's parameters (status first) come back in *rsp, which the
// caller unrefs.
int bt_hci_cmd_send_sync(uint16_t opcode, struct net_buf* buf, struct net_buf** rsp);
}
