// GATT: the server's attribute database and the client's procedures.
//
// Server: a service is an array of attributes (declaration first) that the
// caller owns and registers; the host numbers the handles after its own GAP
// and GATT services and checks each attribute's permissions against the
// link's security before it calls read or write (BT_ATT_ERR_AUTHENTICATION
// without keys, BT_ATT_ERR_INSUFFICIENT_ENCRYPTION with keys but no
// encryption). A client characteristic configuration (CCC) attribute whose
// user data is a bt_gatt_ccc_managed_user_data is kept by the host per peer,
// for bonded peers across resets.
//
// Client: every procedure takes a parameter record the caller keeps alive
// until its callback ends it; the callbacks run on the host's receive work
// queue and requests complete with an ATT status (0 or a BT_ATT_ERR_*).
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "zephyr/bluetooth/att.h"
#include "zephyr/bluetooth/bluetooth.h"
#include "zephyr/bluetooth/conn.h"
#include "zephyr/bluetooth/uuid.h"
#include "zephyr/sys/slist.h"

extern "C" {

// Attribute permissions.
inline constexpr uint16_t BT_GATT_PERM_NONE = 0;
inline constexpr uint16_t BT_GATT_PERM_READ = 1u << 0;
inline constexpr uint16_t BT_GATT_PERM_WRITE = 1u << 1;
inline constexpr uint16_t BT_GATT_PERM_READ_ENCRYPT = 1u << 2;
inline constexpr uint16_t BT_GATT_PERM_WRITE_ENCRYPT = 1u << 3;
inline constexpr uint16_t BT_GATT_PERM_READ_AUTHEN = 1u << 4;
inline constexpr uint16_t BT_GATT_PERM_WRITE_AUTHEN = 1u << 5;
inline constexpr uint16_t BT_GATT_PERM_PREPARE_WRITE = 1u << 6;
inline constexpr uint16_t BT_GATT_PERM_READ_LESC = 1u << 7;
inline constexpr uint16_t BT_GATT_PERM_WRITE_LESC = 1u << 8;

// Characteristic properties (the declaration's property byte).
inline constexpr uint8_t BT_GATT_CHRC_BROADCAST = 0x01;
inline constexpr uint8_t BT_GATT_CHRC_READ = 0x02;
inline constexpr uint8_t BT_GATT_CHRC_WRITE_WITHOUT_RESP = 0x04;
inline constexpr uint8_t BT_GATT_CHRC_WRITE = 0x08;
inline constexpr uint8_t BT_GATT_CHRC_NOTIFY = 0x10;
inline constexpr uint8_t BT_GATT_CHRC_INDICATE = 0x20;
inline constexpr uint8_t BT_GATT_CHRC_AUTH = 0x40;
inline constexpr uint8_t BT_GATT_CHRC_EXT_PROP = 0x80;

// CCC values.
inline constexpr uint16_t BT_GATT_CCC_NOTIFY = 0x0001;
inline constexpr uint16_t BT_GATT_CCC_INDICATE = 0x0002;

// Flags of an attribute write.
inline constexpr uint8_t BT_GATT_WRITE_FLAG_PREPARE = 1u << 0;
inline constexpr uint8_t BT_GATT_WRITE_FLAG_CMD = 1u << 1;
inline constexpr uint8_t BT_GATT_WRITE_FLAG_EXECUTE = 1u << 2;

// What an attribute callback returns to refuse with an ATT error.
#define BT_GATT_ERR(_att_err) (-(_att_err))

// What discovery and notification callbacks return.
inline constexpr uint8_t BT_GATT_ITER_STOP = 0;
inline constexpr uint8_t BT_GATT_ITER_CONTINUE = 1;

struct bt_gatt_attr;

// Reads up to `len` bytes of the value from `offset` into `buf`: the count,
// or BT_GATT_ERR(code).
typedef ssize_t (*bt_gatt_attr_read_func_t)(struct bt_conn* conn, const struct bt_gatt_attr* attr, void* buf,
                                             uint16_t len, uint16_t offset);
// Writes `len` bytes at `offset`: the count written, or BT_GATT_ERR(code).
typedef ssize_t (*bt_gatt_attr_write_func_t)(struct bt_conn* conn, const struct bt_gatt_attr* attr, const void* buf,
                                              uint16_t len, uint16_t offset, uint8_t flags);

struct bt_gatt_attr {
    const struct bt_uuid* uuid;
    bt_gatt_attr_read_func_t read;
    bt_gatt_attr_write_func_t write;
    void* user_data;
    uint16_t handle;  // set by the host at registration
    uint16_t perm;    // BT_GATT_PERM_*
};

struct bt_gatt_service {
    struct bt_gatt_attr* attrs;
    size_t attr_count;
    sys_snode_t node;
};

// The value of a service declaration as discovery reports it.
struct bt_gatt_service_val {
    const struct bt_uuid* uuid;
    uint16_t end_handle;
};

// The value of a characteristic declaration (a server's attribute user data
// and what discovery reports).
struct bt_gatt_chrc {
    const struct bt_uuid* uuid;
    uint16_t value_handle;
    uint8_t properties;  // BT_GATT_CHRC_*
};

// One peer's CCC value: kept per link for a peer without a bond, per bond
// (and stored) for a bonded one.
struct bt_gatt_ccc_cfg {
    uint8_t id;
    bt_addr_le_t peer;
    uint16_t value;
};

inline constexpr int BT_GATT_CCC_MAX = CONFIG_BT_MAX_PAIRED + CONFIG_BT_MAX_CONN;

// The user data of a CCC attribute the host manages.
struct bt_gatt_ccc_managed_user_data {
    struct bt_gatt_ccc_cfg cfg[BT_GATT_CCC_MAX];
    uint16_t value;  // the OR of every peer's value
    // The OR of every peer's value changed.
    void (*cfg_changed)(const struct bt_gatt_attr* attr, uint16_t value);
    // A peer writes `value`: the byte count (2) to accept, BT_GATT_ERR(code)
    // to refuse. Also called with a bonded peer's stored value when its link
    // is encrypted again, so the peer's state is set as by its own write.
    ssize_t (*cfg_write)(struct bt_conn* conn, const struct bt_gatt_attr* attr, uint16_t value);
    // Whether `conn` may be notified through this CCC; null for always.
    bool (*cfg_match)(struct bt_conn* conn, const struct bt_gatt_attr* attr);
};

// Registers a service: handles are given after every service already
// registered. -EINVAL for an empty service or one whose first attribute is no
// service declaration, -EALREADY when registered, -ENOMEM when the handle
// space (0xffff) is used up.
int bt_gatt_service_register(struct bt_gatt_service* svc);
// -ENOENT when not registered.
int bt_gatt_service_unregister(struct bt_gatt_service* svc);
bool bt_gatt_service_is_registered(const struct bt_gatt_service* svc);

// The standard value read: copies from `value` at `offset` (at most
// `buf_len` bytes) and returns the count; an offset past `value_len` is
// BT_GATT_ERR(BT_ATT_ERR_INVALID_OFFSET).
ssize_t bt_gatt_attr_read(struct bt_conn* conn, const struct bt_gatt_attr* attr, void* buf, uint16_t buf_len,
                          uint16_t offset, const void* value, uint16_t value_len);

// The declaration and descriptor attribute functions: a service declaration's
// user data is its `bt_uuid`; a characteristic declaration's a `bt_gatt_chrc`;
// a CCC's a `bt_gatt_ccc_managed_user_data`; a user description's the
// terminated text.
ssize_t bt_gatt_attr_read_service(struct bt_conn* conn, const struct bt_gatt_attr* attr, void* buf, uint16_t len,
                                  uint16_t offset);
ssize_t bt_gatt_attr_read_chrc(struct bt_conn* conn, const struct bt_gatt_attr* attr, void* buf, uint16_t len,
                               uint16_t offset);
ssize_t bt_gatt_attr_read_ccc(struct bt_conn* conn, const struct bt_gatt_attr* attr, void* buf, uint16_t len,
                              uint16_t offset);
ssize_t bt_gatt_attr_write_ccc(struct bt_conn* conn, const struct bt_gatt_attr* attr, const void* buf,
                               uint16_t len, uint16_t offset, uint8_t flags);
ssize_t bt_gatt_attr_read_cud(struct bt_conn* conn, const struct bt_gatt_attr* attr, void* buf, uint16_t len,
                              uint16_t offset);

// The handle the host gave a registered attribute (0 when not registered).
uint16_t bt_gatt_attr_get_handle(const struct bt_gatt_attr* attr);
// The value attribute of a characteristic declaration attribute.
struct bt_gatt_attr* bt_gatt_attr_value_handle_attr(const struct bt_gatt_attr* attr);

typedef void (*bt_gatt_complete_func_t)(struct bt_conn* conn, void* user_data);

struct bt_gatt_notify_params {
    const struct bt_uuid* uuid;          // null: `attr` is the value attribute
    const struct bt_gatt_attr* attr;
    const void* data;
    uint16_t len;
    bt_gatt_complete_func_t func;        // when the notification went out
    void* user_data;
};

// Notifies `conn`, or every subscribed peer when `conn` is null. 0; -ENOTCONN
// when `conn` is not connected; -EINVAL when the notification is longer than
// the link's MTU - 3; -ENOMEM when no transmit buffer is free and -EAGAIN
// when the link's queue is full (both: try again later).
int bt_gatt_notify_cb(struct bt_conn* conn, struct bt_gatt_notify_params* params);
inline int bt_gatt_notify(struct bt_conn* conn, const struct bt_gatt_attr* attr, const void* data, uint16_t len) {
    struct bt_gatt_notify_params params{nullptr, attr, data, len, nullptr, nullptr};
    return bt_gatt_notify_cb(conn, &params);
}
// Whether `conn` has written `ccc_type` (BT_GATT_CCC_*) into the CCC of the
// characteristic `attr` belongs to.
bool bt_gatt_is_subscribed(struct bt_conn* conn, const struct bt_gatt_attr* attr, uint16_t ccc_type);

// The link's ATT MTU (BT_ATT_DEFAULT_LE_MTU until an exchange, at most
// CONFIG_BT_L2CAP_TX_MTU); 0 for a link that is not connected.
uint16_t bt_gatt_get_mtu(struct bt_conn* conn);

struct bt_gatt_exchange_params {
    void (*func)(struct bt_conn* conn, uint8_t err, struct bt_gatt_exchange_params* params);
};

// Exchanges MTUs with the peer (once per link). -EALREADY when it was done,
// -ENOTCONN when not connected, -ENOMEM when no buffer is free.
int bt_gatt_exchange_mtu(struct bt_conn* conn, struct bt_gatt_exchange_params* params);

// Told of MTU changes on any link.
struct bt_gatt_cb {
    void (*att_mtu_updated)(struct bt_conn* conn, uint16_t tx, uint16_t rx);
    sys_snode_t node;
};
void bt_gatt_cb_register(struct bt_gatt_cb* cb);

// Discovery.
enum {
    BT_GATT_DISCOVER_PRIMARY = 0,
    BT_GATT_DISCOVER_SECONDARY = 1,
    BT_GATT_DISCOVER_INCLUDE = 2,
    BT_GATT_DISCOVER_CHARACTERISTIC = 3,
    BT_GATT_DISCOVER_DESCRIPTOR = 4,
    BT_GATT_DISCOVER_ATTRIBUTE = 5,
    BT_GATT_DISCOVER_STD_CHAR_DESC = 6,
};

struct bt_gatt_discover_params;

// One attribute found (its user data a bt_gatt_service_val for a service, a
// bt_gatt_chrc for a characteristic), or `attr` null once the procedure has
// ended. BT_GATT_ITER_STOP ends it early.
typedef uint8_t (*bt_gatt_discover_func_t)(struct bt_conn* conn, const struct bt_gatt_attr* attr,
                                           struct bt_gatt_discover_params* params);

struct bt_gatt_discover_params {
    const struct bt_uuid* uuid;  // only services/attributes of this UUID; null for all
    bt_gatt_discover_func_t func;
    union {
        struct {
            uint16_t attr_handle;
            uint16_t start_handle;
            uint16_t end_handle;
        } _included;
        uint16_t start_handle;
    };
    uint16_t end_handle;
    uint8_t type;  // BT_GATT_DISCOVER_*
};

// 0 when started; -EINVAL for a range or type the procedure does not take,
// -ENOTCONN when not connected, -ENOMEM when no buffer is free.
int bt_gatt_discover(struct bt_conn* conn, struct bt_gatt_discover_params* params);

struct bt_gatt_read_params;

// The value's bytes (err 0), then a call with `data` null when the read has
// ended; a failed read calls once with its ATT error. BT_GATT_ITER_STOP ends
// a long read early.
typedef uint8_t (*bt_gatt_read_func_t)(struct bt_conn* conn, uint8_t err, struct bt_gatt_read_params* params,
                                       const void* data, uint16_t length);

struct bt_gatt_read_params {
    bt_gatt_read_func_t func;
    size_t handle_count;  // 1: single; 0: by UUID
    union {
        struct {
            uint16_t handle;
            uint16_t offset;  // a non-zero offset reads the rest from there
        } single;
        struct {
            uint16_t start_handle;
            uint16_t end_handle;
            const struct bt_uuid* uuid;
        } by_uuid;
    };
};

int bt_gatt_read(struct bt_conn* conn, struct bt_gatt_read_params* params);

struct bt_gatt_write_params;

typedef void (*bt_gatt_write_func_t)(struct bt_conn* conn, uint8_t err, struct bt_gatt_write_params* params);

struct bt_gatt_write_params {
    bt_gatt_write_func_t func;
    uint16_t handle;
    uint16_t offset;
    const void* data;
    uint16_t length;  // longer than MTU - 3: a prepared (long) write
};

int bt_gatt_write(struct bt_conn* conn, struct bt_gatt_write_params* params);
// A write command: at most MTU - 3 bytes (-EINVAL); -EAGAIN or -ENOMEM when
// no transmit room is free now (try again); `func` runs once it went out.
int bt_gatt_write_without_response_cb(struct bt_conn* conn, uint16_t handle, const void* data, uint16_t length,
                                      bool sign, bt_gatt_complete_func_t func, void* user_data);

struct bt_gatt_subscribe_params;

// A notification or indication's value; `data` null when the subscription
// ended (unsubscribed or the link gone). BT_GATT_ITER_STOP unsubscribes.
typedef uint8_t (*bt_gatt_notify_func_t)(struct bt_conn* conn, struct bt_gatt_subscribe_params* params,
                                         const void* data, uint16_t length);
// The CCC write's outcome.
typedef void (*bt_gatt_subscribe_func_t)(struct bt_conn* conn, uint8_t err, struct bt_gatt_subscribe_params* params);

struct bt_gatt_subscribe_params {
    bt_gatt_notify_func_t notify;
    bt_gatt_subscribe_func_t subscribe;
    uint16_t value_handle;
    uint16_t ccc_handle;
    uint16_t value;              // BT_GATT_CCC_NOTIFY or BT_GATT_CCC_INDICATE
    bt_security_t min_security;  // at least this security to notify
    uint32_t flags;
    sys_snode_t node;
};

// Writes the CCC and routes the peer's notifications and indications of
// `value_handle` to `notify`. -EALREADY when these parameters already
// subscribe, -ENOTCONN when not connected, -EINVAL without handles or value.
int bt_gatt_subscribe(struct bt_conn* conn, struct bt_gatt_subscribe_params* params);
// -EINVAL when these parameters do not subscribe.
int bt_gatt_unsubscribe(struct bt_conn* conn, struct bt_gatt_subscribe_params* params);
}
