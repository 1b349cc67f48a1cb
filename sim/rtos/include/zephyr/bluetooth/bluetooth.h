// The Bluetooth LE host: enabling it, the identity address and the device
// name, advertising, scanning and bonds (GAP). The host is enabled once and
// stays up; every call except bt_enable and bt_is_ready fails with -EAGAIN
// before that. Callbacks run on the host's receive work queue, never while
// the host is not enabled.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zephyr/bluetooth/addr.h"
#include "zephyr/bluetooth/uuid.h"
#include "zephyr/net_buf.h"
#include "zephyr/rtos_errno.h"
#include "zephyr/sys/slist.h"

extern "C" {

// How the host is built.
inline constexpr int CONFIG_BT_MAX_CONN = 6;
inline constexpr int CONFIG_BT_MAX_PAIRED = 3;
inline constexpr int CONFIG_BT_ID_MAX = 1;
inline constexpr int CONFIG_BT_DEVICE_NAME_MAX = 28;
inline constexpr int CONFIG_BT_L2CAP_TX_MTU = 515;
inline constexpr int CONFIG_BT_BUF_ACL_RX_SIZE = 519;

inline constexpr uint8_t BT_ID_DEFAULT = 0;

typedef void (*bt_ready_cb_t)(int err);

// With `cb` null the call is synchronous: 0 once the host is up, -EALREADY
// when it already was. With a callback, 0 at once and `cb` runs with the result.
int bt_enable(bt_ready_cb_t cb);
bool bt_is_ready(void);

// At most CONFIG_BT_DEVICE_NAME_MAX bytes: -ENOMEM for a longer name.
int bt_set_name(const char* name);
// The name as a terminated string owned by the host.
const char* bt_get_name(void);

// Copies up to *count identity addresses (identity 0 first) and sets *count
// to the number copied; none before an identity exists.
void bt_id_get(bt_addr_le_t* addrs, size_t* count);
// Creates an identity: with `addr` null or all zero the host chooses the
// board's static random address (and writes it to a non-null `addr`); a given
// address must be a static random one (-EINVAL otherwise). The new identity's
// number, or -EALREADY when that address already is one, -ENOMEM when
// CONFIG_BT_ID_MAX identities exist. `irk` must be null (no privacy keys of
// the caller's).
int bt_id_create(bt_addr_le_t* addr, uint8_t* irk);

// AD types.
inline constexpr uint8_t BT_DATA_FLAGS = 0x01;
inline constexpr uint8_t BT_DATA_UUID16_SOME = 0x02;
inline constexpr uint8_t BT_DATA_UUID16_ALL = 0x03;
inline constexpr uint8_t BT_DATA_UUID128_SOME = 0x06;
inline constexpr uint8_t BT_DATA_UUID128_ALL = 0x07;
inline constexpr uint8_t BT_DATA_NAME_SHORTENED = 0x08;
inline constexpr uint8_t BT_DATA_NAME_COMPLETE = 0x09;
inline constexpr uint8_t BT_DATA_TX_POWER = 0x0a;
inline constexpr uint8_t BT_DATA_SVC_DATA16 = 0x16;
inline constexpr uint8_t BT_DATA_GAP_APPEARANCE = 0x19;
inline constexpr uint8_t BT_DATA_MANUFACTURER_DATA = 0xff;

inline constexpr uint8_t BT_LE_AD_LIMITED = 0x01;
inline constexpr uint8_t BT_LE_AD_GENERAL = 0x02;
inline constexpr uint8_t BT_LE_AD_NO_BREDR = 0x04;

// One AD record: on the air it is {data_len + 1, type, data}.
struct bt_data {
    uint8_t type;
    uint8_t data_len;
    const uint8_t* data;
};

#define BT_DATA(_type, _data, _data_len) {(_type), (_data_len), reinterpret_cast<const uint8_t*>(_data)}

// Advertising options.
inline constexpr uint32_t BT_LE_ADV_OPT_NONE = 0;
// This host ends every connectable advertisement with the link it leads to
// (it never resumes one), so BT_LE_ADV_OPT_CONN is what callers ask for.
inline constexpr uint32_t BT_LE_ADV_OPT_CONNECTABLE = 1u << 0;
inline constexpr uint32_t BT_LE_ADV_OPT_ONE_TIME = 1u << 1;
// Connectable one-shot: the advertisement ends when a central connects.
inline constexpr uint32_t BT_LE_ADV_OPT_CONN = BT_LE_ADV_OPT_CONNECTABLE | BT_LE_ADV_OPT_ONE_TIME;
inline constexpr uint32_t BT_LE_ADV_OPT_USE_IDENTITY = 1u << 2;
inline constexpr uint32_t BT_LE_ADV_OPT_SCANNABLE = 1u << 9;

// Advertising intervals in units of 0.625 ms.
inline constexpr uint16_t BT_GAP_ADV_FAST_INT_MIN_1 = 0x0030;  // 30 ms
inline constexpr uint16_t BT_GAP_ADV_FAST_INT_MAX_1 = 0x0060;  // 60 ms
inline constexpr uint16_t BT_GAP_ADV_FAST_INT_MIN_2 = 0x00a0;  // 100 ms
inline constexpr uint16_t BT_GAP_ADV_FAST_INT_MAX_2 = 0x00f0;  // 150 ms
inline constexpr uint16_t BT_GAP_ADV_SLOW_INT_MIN = 0x0640;    // 1 s
inline constexpr uint16_t BT_GAP_ADV_SLOW_INT_MAX = 0x0780;    // 1.2 s

struct bt_le_adv_param {
    uint8_t id;                  // identity to advertise as (0)
    uint8_t sid;                 // extended advertising only
    uint8_t secondary_max_skip;  // extended advertising only
    uint32_t options;            // BT_LE_ADV_OPT_*
    uint32_t interval_min;       // 0.625 ms units, 0x20 to 0x4000
    uint32_t interval_max;       // interval_min to 0x4000
    const bt_addr_le_t* peer;    // directed advertising (not supported: null)
};

// Starts legacy advertising with the AD records of `ad` and, when scannable
// or connectable, the scan response `sd`. Each set's wire form must fit 31
// bytes (-EINVAL), as must the interval (-EINVAL). -EALREADY while
// advertising; -ENOMEM for a connectable advertisement while every link is
// taken; -ENOTSUP for a peer (directed advertising).
int bt_le_adv_start(const struct bt_le_adv_param* param, const struct bt_data* ad, size_t ad_len,
                    const struct bt_data* sd, size_t sd_len);
// 0 also when not advertising.
int bt_le_adv_stop(void);

// Scanning.
inline constexpr uint8_t BT_LE_SCAN_TYPE_PASSIVE = 0x00;
inline constexpr uint8_t BT_LE_SCAN_TYPE_ACTIVE = 0x01;
inline constexpr uint32_t BT_LE_SCAN_OPT_NONE = 0;
inline constexpr uint32_t BT_LE_SCAN_OPT_FILTER_DUPLICATE = 1u << 0;

// Scan intervals and windows in units of 0.625 ms (0x0004 to 0x4000).
inline constexpr uint16_t BT_GAP_SCAN_FAST_INTERVAL = 0x0060;  // 60 ms
inline constexpr uint16_t BT_GAP_SCAN_FAST_WINDOW = 0x0030;    // 30 ms

struct bt_le_scan_param {
    uint8_t type;       // BT_LE_SCAN_TYPE_*
    uint32_t options;   // BT_LE_SCAN_OPT_*
    uint16_t interval;  // 0.625 ms units
    uint16_t window;    // 0.625 ms units, at most interval
    uint16_t timeout;   // 10 ms units, 0 for none
    uint16_t interval_coded;
    uint16_t window_coded;
};

// Advertising PDU types of scan reports.
inline constexpr uint8_t BT_GAP_ADV_TYPE_ADV_IND = 0x00;
inline constexpr uint8_t BT_GAP_ADV_TYPE_ADV_DIRECT_IND = 0x01;
inline constexpr uint8_t BT_GAP_ADV_TYPE_ADV_SCAN_IND = 0x02;
inline constexpr uint8_t BT_GAP_ADV_TYPE_ADV_NONCONN_IND = 0x03;
inline constexpr uint8_t BT_GAP_ADV_TYPE_SCAN_RSP = 0x04;

// Properties of a received advertisement.
inline constexpr uint16_t BT_GAP_ADV_PROP_CONNECTABLE = 1u << 0;
inline constexpr uint16_t BT_GAP_ADV_PROP_SCANNABLE = 1u << 1;
inline constexpr uint16_t BT_GAP_ADV_PROP_DIRECTED = 1u << 2;
inline constexpr uint16_t BT_GAP_ADV_PROP_SCAN_RESPONSE = 1u << 3;
inline constexpr uint16_t BT_GAP_ADV_PROP_EXT_ADV = 1u << 4;

inline constexpr int8_t BT_GAP_TX_POWER_INVALID = 0x7f;
inline constexpr uint8_t BT_GAP_LE_PHY_1M = 0x01;

struct bt_le_scan_recv_info {
    const bt_addr_le_t* addr;
    uint8_t sid;
    int8_t rssi;
    int8_t tx_power;
    uint8_t adv_type;   // BT_GAP_ADV_TYPE_*
    uint16_t adv_props; // BT_GAP_ADV_PROP_*
    uint16_t interval;
    uint8_t primary_phy;
    uint8_t secondary_phy;
};

struct bt_le_scan_cb {
    // One report; `buf` holds its AD data (valid during the call only).
    void (*recv)(const struct bt_le_scan_recv_info* info, struct net_buf_simple* buf);
    // The scan's time-out ran out; the scan has stopped.
    void (*timeout)(void);
    sys_snode_t node;
};

typedef void bt_le_scan_cb_t(const bt_addr_le_t* addr, int8_t rssi, uint8_t adv_type, struct net_buf_simple* buf);

// Adds a listener for every scan's reports; -EEXIST when it already listens.
int bt_le_scan_cb_register(struct bt_le_scan_cb* cb);
void bt_le_scan_cb_unregister(struct bt_le_scan_cb* cb);
// -EALREADY while scanning, -EINVAL for parameters out of range; `cb` (may
// be null) gets this scan's reports besides the registered listeners.
int bt_le_scan_start(const struct bt_le_scan_param* param, bt_le_scan_cb_t cb);
// -EALREADY when not scanning.
int bt_le_scan_stop(void);

// Bonds.
struct bt_bond_info {
    bt_addr_le_t addr;
};

// Calls `func` for each bond of identity `id`, oldest first.
void bt_foreach_bond(uint8_t id, void (*func)(const struct bt_bond_info* info, void* user_data), void* user_data);
// Removes the bond with `addr` (every bond of the identity when `addr` is
// null or BT_ADDR_LE_ANY) and disconnects a link to that peer. -EINVAL for an
// identity that does not exist; 0 also when no such bond was kept.
int bt_unpair(uint8_t id, const bt_addr_le_t* addr);
}
