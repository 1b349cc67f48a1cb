// Connections (links) in either role. A `bt_conn` is the host's object for
// one link; callers hold it with references (bt_conn_ref, bt_conn_unref) and
// the host frees it when the link is gone and the last reference dropped.
// The host reports every link, made by the board or by a peer, through the
// connection callbacks: those defined with BT_CONN_CB_DEFINE and those
// registered with bt_conn_cb_register. Every callback runs on the host's
// receive work queue.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zephyr/bluetooth/addr.h"
#include "zephyr/bluetooth/hci.h"
#include "zephyr/rtos_errno.h"
#include "zephyr/sys/slist.h"

extern "C" {

struct bt_conn;

// Connection parameters: intervals in units of 1.25 ms (6 to 3200), the
// peripheral latency in events, the supervision time-out in units of 10 ms.
struct bt_le_conn_param {
    uint16_t interval_min;
    uint16_t interval_max;
    uint16_t latency;
    uint16_t timeout;
};

inline constexpr uint32_t BT_CONN_LE_OPT_NONE = 0;

struct bt_conn_le_create_param {
    uint32_t options;     // BT_CONN_LE_OPT_*
    uint16_t interval;    // scan interval while initiating, 0.625 ms units
    uint16_t window;      // scan window while initiating, 0.625 ms units
    uint16_t interval_coded;
    uint16_t window_coded;
    uint16_t timeout;     // give up after this many 10 ms units, 0 for 3 s
};

// Connects to `peer` as central. On 0, *conn is a new link in the connecting
// state holding one reference for the caller; the connected callback reports
// the outcome (a time-out is a connected callback with
// BT_HCI_ERR_UNKNOWN_CONN_ID, after which the link is disconnected).
// -EINVAL for bad parameters, -EALREADY while initiating another link,
// -ENOMEM when every link is taken, -EAGAIN before the host is enabled.
int bt_conn_le_create(const bt_addr_le_t* peer, const struct bt_conn_le_create_param* create_param,
                      const struct bt_le_conn_param* conn_param, struct bt_conn** conn);

struct bt_conn* bt_conn_ref(struct bt_conn* conn);
void bt_conn_unref(struct bt_conn* conn);
// The link's number, 0 to CONFIG_BT_MAX_CONN - 1, stable while it lives.
uint8_t bt_conn_index(const struct bt_conn* conn);
const bt_addr_le_t* bt_conn_get_dst(const struct bt_conn* conn);

enum bt_conn_type {
    BT_CONN_TYPE_LE = 1u << 0,
};

inline constexpr uint8_t BT_CONN_ROLE_CENTRAL = 0;
inline constexpr uint8_t BT_CONN_ROLE_PERIPHERAL = 1;

enum bt_conn_state {
    BT_CONN_STATE_DISCONNECTED = 0,
    BT_CONN_STATE_CONNECTING = 1,
    BT_CONN_STATE_CONNECTED = 2,
    BT_CONN_STATE_DISCONNECTING = 3,
};

// Security levels: 1 none, 2 encrypted without MITM protection, 3 with it,
// 4 LE Secure Connections with it.
typedef enum {
    BT_SECURITY_L0 = 0,
    BT_SECURITY_L1 = 1,
    BT_SECURITY_L2 = 2,
    BT_SECURITY_L3 = 3,
    BT_SECURITY_L4 = 4,
    BT_SECURITY_FORCE_PAIR = 1 << 7,
} bt_security_t;

struct bt_conn_le_info {
    const bt_addr_le_t* src;     // the board's address on this link
    const bt_addr_le_t* dst;     // the peer's identity address
    const bt_addr_le_t* local;   // the board's address on the air
    const bt_addr_le_t* remote;  // the peer's address on the air
    uint16_t interval;           // 1.25 ms units
    uint16_t latency;
    uint16_t timeout;            // 10 ms units
};

struct bt_security_info {
    bt_security_t level;
    uint8_t enc_key_size;
    uint32_t flags;
};

inline constexpr uint32_t BT_SECURITY_FLAG_SC = 1u << 0;
inline constexpr uint32_t BT_SECURITY_FLAG_OOB = 1u << 1;

struct bt_conn_info {
    enum bt_conn_type type;
    uint8_t role;  // BT_CONN_ROLE_* of the board
    uint8_t id;    // the board's identity
    union {
        struct bt_conn_le_info le;
    };
    enum bt_conn_state state;
    struct bt_security_info security;
};

// 0, or -EINVAL for a null link.
int bt_conn_get_info(const struct bt_conn* conn, struct bt_conn_info* info);

// Asks the peer to end the link with `reason` (an HCI error code such as
// BT_HCI_ERR_REMOTE_USER_TERM_CONN); the disconnected callback follows.
// A link still connecting is abandoned. -ENOTCONN when the link is already
// disconnecting or gone.
int bt_conn_disconnect(struct bt_conn* conn, uint8_t reason);

// Why pairing or a security change failed.
enum bt_security_err {
    BT_SECURITY_ERR_SUCCESS = 0,
    BT_SECURITY_ERR_AUTH_FAIL = 1,
    BT_SECURITY_ERR_PIN_OR_KEY_MISSING = 2,
    BT_SECURITY_ERR_OOB_NOT_AVAILABLE = 3,
    BT_SECURITY_ERR_AUTH_REQUIREMENT = 4,
    BT_SECURITY_ERR_PAIR_NOT_SUPPORTED = 5,
    BT_SECURITY_ERR_PAIR_NOT_ALLOWED = 6,
    BT_SECURITY_ERR_INVALID_PARAM = 7,
    BT_SECURITY_ERR_KEY_REJECTED = 8,
    BT_SECURITY_ERR_UNSPECIFIED = 9,
};

// Raises the link's security to `sec`: with keys for the peer the link is
// encrypted with them, otherwise the host pairs (LE Secure Connections only).
// 0 when the link already has that level or the procedure started (the
// security-changed callback reports its end); -ENOTCONN when not connected,
// -EBUSY while a pairing runs, -EINVAL for a level above the host's.
int bt_conn_set_security(struct bt_conn* conn, bt_security_t sec);
bt_security_t bt_conn_get_security(const struct bt_conn* conn);
uint8_t bt_conn_enc_key_size(const struct bt_conn* conn);

struct bt_conn_cb {
    // A link came up (err 0) or could not be made (an HCI error).
    void (*connected)(struct bt_conn* conn, uint8_t err);
    // A link went down, with the HCI reason.
    void (*disconnected)(struct bt_conn* conn, uint8_t reason);
    // The link's security changed to `level` (err 0) or failed to.
    void (*security_changed)(struct bt_conn* conn, bt_security_t level, enum bt_security_err err);
    struct bt_conn_cb* _next;
};

// Adds a callback set; -EEXIST when it is already registered.
int bt_conn_cb_register(struct bt_conn_cb* cb);

// A callback set defined at build time, named bt_conn_cb_<name>, that the
// host calls from its first event on without registration.
#define BT_CONN_CB_DEFINE(_name)                                                                         \
    extern "C" __attribute__((section("tn_bt_conn_cbs"), used, aligned(alignof(struct bt_conn_cb)))) \
    const struct bt_conn_cb bt_conn_cb_##_name

// What a peer's Pairing Request offers.
struct bt_conn_pairing_feat {
    uint8_t io_capability;
    uint8_t oob_data_flag;
    uint8_t auth_req;
    uint8_t max_enc_key_size;
    uint8_t init_key_dist;
    uint8_t resp_key_dist;
};

// The user's part in pairing. The host pairs Just Works only, which asks the
// user nothing: of these it calls only pairing_accept, for every Pairing
// Request a peer sends the board as peripheral; an answer other than
// BT_SECURITY_ERR_SUCCESS refuses it with Pairing Failed (the reason the
// error stands for) and fails the pairing with that error.
struct bt_conn_auth_cb {
    enum bt_security_err (*pairing_accept)(struct bt_conn* conn, const struct bt_conn_pairing_feat* const feat);
    void (*passkey_display)(struct bt_conn* conn, unsigned int passkey);
    void (*passkey_confirm)(struct bt_conn* conn, unsigned int passkey);
    void (*cancel)(struct bt_conn* conn);
    void (*pairing_confirm)(struct bt_conn* conn);
};

// 0; null takes the callbacks away again.
int bt_conn_auth_cb_register(const struct bt_conn_auth_cb* cb);
// Confirms a Just Works pairing that pairing_confirm asked about.
int bt_conn_auth_pairing_confirm(struct bt_conn* conn);
// Cancels the pairing running on the link: the peer is told and the pairing
// fails with BT_SECURITY_ERR_UNSPECIFIED. -EINVAL when no pairing runs.
int bt_conn_auth_cancel(struct bt_conn* conn);

struct bt_conn_auth_info_cb {
    void (*pairing_complete)(struct bt_conn* conn, bool bonded);
    void (*pairing_failed)(struct bt_conn* conn, enum bt_security_err reason);
    void (*bond_deleted)(uint8_t id, const bt_addr_le_t* peer);
    sys_snode_t node;
};

// 0, -EINVAL for null, -EALREADY when it is already registered.
int bt_conn_auth_info_cb_register(struct bt_conn_auth_info_cb* cb);
int bt_conn_auth_info_cb_unregister(struct bt_conn_auth_info_cb* cb);
}
