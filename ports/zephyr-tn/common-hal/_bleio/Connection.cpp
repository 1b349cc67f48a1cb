/*
 * Connection slots and the host's connection and pairing callbacks. A slot
 * is taken when the host reports a link in either role (or when
 * Adapter.connect completes) and holds one host reference until the host
 * reports the disconnection; its Connection object is made only when a
 * program asks and outlives the slot.
 */
#include "ports/zephyr-tn/common-hal/_bleio/Connection.h"

#include "ports/zephyr-tn/bindings/zephyr_kernel/__init__.h"
#include "py/runtime.h"
#include "shared-bindings/_bleio/Adapter.h"
#include "shared-bindings/_bleio/Connection.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "zephyr/bluetooth/conn.h"
#include "zephyr/bluetooth/gatt.h"
#include "zephyr/bluetooth/hci.h"
#include "supervisor/shared/bluetooth/bluetooth.h"
#include "supervisor/shared/translate/translate.h"

// A slot is free exactly when its conn is null. The index of a slot also picks its entry in
// mtu_exchange, so both arrays must keep the same size.
bleio_connection_internal_t bleio_connections[BLEIO_TOTAL_CONNECTION_COUNT];

namespace {

constexpr uint16_t default_max_packet_length = 20;
constexpr uint16_t att_header_length = 3;

// The host uses these parameters after the request call has returned, so they need static storage,
// one per slot, rather than the callback's stack.
bt_gatt_exchange_params mtu_exchange[BLEIO_TOTAL_CONNECTION_COUNT];
bool auth_callbacks_registered;

// Does not drop the host reference; callers that hold one must release it themselves, before or
// after.
void reset_slot(bleio_connection_internal_t* slot) {
    slot->conn = nullptr;
    slot->connection_obj = qx_const_none;
    slot->pair_status = PAIR_NOT_PAIRED;
    slot->sec_err = 0;
    slot->user_owned = false;
}

// A link being disconnected still counts as live, so a Connection reports connected until the host
// has finished taking the link down.
bool link_state_is_live(bt_conn* conn) {
    bt_conn_info info;
    if (conn == nullptr || bt_conn_get_info(conn, &info) != 0) {
        return false;
    }
    return info.state == BT_CONN_STATE_CONNECTED || info.state == BT_CONN_STATE_DISCONNECTING;
}

void on_mtu_exchanged(bt_conn*, uint8_t err, bt_gatt_exchange_params*) {
    if (err == 0) {
        bleio_request_bluetooth_background();
    }
}

// A failed attempt takes no slot. For a new link the slot comes first, because the MTU exchange,
// the ownership flag and later callbacks all depend on it.
void bleio_connected_cb(bt_conn* conn, uint8_t err) {
    if (err != 0) {
        return;
    }
    // The advertising ended with this link before the program can see the link.
    bool from_workflow = bleio_adapter_advertising_was_internal();
    bleio_adapter_connection_made();
    bleio_connection_internal_t* slot = bleio_connection_track(conn);
    // With no slot there is no reference to drop either; the disconnect callback will not find
    // this link and returns early.
    if (slot == nullptr) {
        bt_conn_disconnect(conn, BT_HCI_ERR_CONN_LIMIT_EXCEEDED);
        return;
    }
    // The pointer difference is the slot's index: a link in bleio_connections[1] uses
    // mtu_exchange[1].
    bt_gatt_exchange_params* exchange = &mtu_exchange[slot - bleio_connections];
    exchange->func = on_mtu_exchanged;
    bt_gatt_exchange_mtu(conn, exchange);
    // A link that came in through the workflow's own advertising is not a program's, so
    // on_pairing_accept lets it pair only in discovery mode or while pair() waits.
    slot->user_owned = !from_workflow;
    bleio_adapter_connections_changed();
    bleio_request_bluetooth_background();
    supervisor_bluetooth_background();
}

void bleio_disconnected_cb(bt_conn* conn, uint8_t reason) {
    // Runs before the slot lookup, so it also happens for a link that never got a slot.
    bleio_connection_discovery_abort();
    bleio_connection_internal_t* slot = bleio_connection_find_by_conn(conn);
    if (slot == nullptr) {
        return;
    }
    // A program may keep its Connection after the link ends. Clearing its slot pointer keeps it
    // from acting on the next link that takes this slot, and the reason is saved there because the
    // slot is about to be wiped.
    if (slot->connection_obj != qx_const_none) {
        auto* obj = static_cast<bleio_connection_obj_t*>(QX_OBJ_TO_PTR(slot->connection_obj));
        obj->connection = nullptr;
        obj->disconnect_reason = reason;
    }
    // Balances the reference taken in bleio_connection_track; resetting the slot then makes it
    // free for another link.
    bt_conn_unref(conn);
    reset_slot(slot);
    bleio_adapter_connections_changed();
    bleio_request_bluetooth_background();
}

// A level above L1 means the link is encrypted. This also marks a link as paired when a stored
// bond is used again and no new pairing runs. Success at L1 changes nothing.
void bleio_security_changed_cb(bt_conn* conn, bt_security_t level, bt_security_err err) {
    bleio_connection_internal_t* slot = bleio_connection_find_by_conn(conn);
    if (slot == nullptr) {
        return;
    }
    if (err != BT_SECURITY_ERR_SUCCESS) {
        slot->pair_status = PAIR_NOT_PAIRED;
        slot->sec_err = static_cast<uint8_t>(err);
    } else if (level > BT_SECURITY_L1) {
        slot->pair_status = PAIR_PAIRED;
    }
}

void on_pairing_complete(bt_conn* conn, bool) {
    bleio_connection_internal_t* slot = bleio_connection_find_by_conn(conn);
    if (slot != nullptr) {
        slot->pair_status = PAIR_PAIRED;
        slot->sec_err = 0;
    }
}

// Leaving PAIR_WAITING is what ends the loop in wait_for_pairing; the reason kept here is what
// pair() then reports.
void on_pairing_failed(bt_conn* conn, bt_security_err reason) {
    bleio_connection_internal_t* slot = bleio_connection_find_by_conn(conn);
    if (slot != nullptr) {
        slot->pair_status = PAIR_NOT_PAIRED;
        slot->sec_err = static_cast<uint8_t>(reason);
    }
}

bt_conn_auth_info_cb auth_info_callbacks = {on_pairing_complete, on_pairing_failed, nullptr, {}};

// A new bond only for a central the user let in: in the BLE workflow's
// discovery mode, on a link a program owns, or while a program's pair()
// waits. Anyone else in range would otherwise get the workflow's files and
// console by pairing.
bt_security_err on_pairing_accept(bt_conn* conn, const bt_conn_pairing_feat*) {
    const bleio_connection_internal_t* slot = bleio_connection_find_by_conn(conn);
    bool program_link = slot != nullptr && (slot->user_owned || slot->pair_status == PAIR_WAITING);
    if (program_link || supervisor_bluetooth_discovery_mode()) {
        return BT_SECURITY_ERR_SUCCESS;
    }
    return BT_SECURITY_ERR_PAIR_NOT_SUPPORTED;
}

// Only the accept hook is set. Without passkey hooks the host cannot show or ask for a code, so it
// pairs without one.
bt_conn_auth_cb auth_callbacks = {on_pairing_accept, nullptr, nullptr, nullptr, nullptr};

// Waits for the pairing to end; false when an interrupt cut it short.
bool wait_for_pairing(bleio_connection_internal_t* slot) {
    // The link is tested as well, because a lost link may bring no pairing result and the wait
    // would not end.
    while (slot->pair_status == PAIR_WAITING && link_state_is_live(slot->conn)) {
        if (bleio_wait_step()) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Registered statically by the macro, so link events need no setup call, unlike the pairing
// callbacks below.
BT_CONN_CB_DEFINE(bleio_connection_callbacks) = {bleio_connected_cb, bleio_disconnected_cb,
                                                 bleio_security_changed_cb, nullptr};

// May be called repeatedly, as pair() does. The flag is set only when both registrations succeed,
// so a failure is tried again on the next call.
void bleio_connection_register_auth_callbacks() {
    if (auth_callbacks_registered) {
        return;
    }
    auth_callbacks_registered = bt_conn_auth_cb_register(&auth_callbacks) == 0 &&
                                bt_conn_auth_info_cb_register(&auth_info_callbacks) == 0;
}

// Releases the references still held and frees the slots without asking the host to disconnect the
// links.
void bleio_connection_reset_all() {
    for (bleio_connection_internal_t& slot : bleio_connections) {
        if (slot.conn != nullptr) {
            bt_conn_unref(slot.conn);
        }
        reset_slot(&slot);
    }
}

void bleio_connection_reset_pairing_all() {
    for (bleio_connection_internal_t& slot : bleio_connections) {
        slot.pair_status = PAIR_NOT_PAIRED;
        slot.sec_err = 0;
    }
}

// The null test matters because free slots hold a null conn: without it, looking up null would
// return a free slot as if it were a link.
bleio_connection_internal_t* bleio_connection_find_by_conn(const bt_conn* conn) {
    for (bleio_connection_internal_t& slot : bleio_connections) {
        if (conn != nullptr && slot.conn == conn) {
            return &slot;
        }
    }
    return nullptr;
}

namespace {

// That link's slot, else a free one taken for it (*taken set); null when all are used.
bleio_connection_internal_t* find_or_take_slot(bt_conn* conn, bool* taken) {
    bleio_connection_internal_t* slot = bleio_connection_find_by_conn(conn);
    if (slot != nullptr) {
        return slot;
    }
    for (bleio_connection_internal_t& free_slot : bleio_connections) {
        if (free_slot.conn == nullptr) {
            // Cleared before conn is set, since setting conn is what makes the slot taken and
            // visible to lookups.
            reset_slot(&free_slot);
            free_slot.conn = conn;
            *taken = true;
            return &free_slot;
        }
    }
    return nullptr;
}

}  // namespace

// The receive work queue (connected callback) and the main thread (connect)
// may track one link at once, so the slot is taken in the critical section;
// the host's reference is taken outside it (the caller holds one meanwhile).
bleio_connection_internal_t* bleio_connection_track(bt_conn* conn) {
    bool taken = false;
    common_hal_mcu_disable_interrupts();
    bleio_connection_internal_t* slot = find_or_take_slot(conn, &taken);
    common_hal_mcu_enable_interrupts();
    // Only the caller that took the slot adds a reference. If the callback and connect both track
    // one link, the second finds the slot and adds none, so the single release at disconnection is
    // enough.
    if (taken) {
        bt_conn_ref(conn);
    }
    return slot;
}

// The object is cached in the slot, so asking again during one link gives the same Connection, and
// the disconnect callback can find it. A null slot gives None.
qx_obj_t bleio_connection_new_from_internal(bleio_connection_internal_t* slot) {
    if (slot == nullptr) {
        return qx_const_none;
    }
    if (slot->connection_obj == qx_const_none) {
        auto* obj = qx_obj_malloc<bleio_connection_obj_t>(&bleio_connection_type);
        obj->connection = slot;
        obj->disconnect_reason = 0;
        slot->connection_obj = obj;
    }
    return slot->connection_obj;
}

bool common_hal_bleio_connection_get_connected(const bleio_connection_obj_t* self) {
    return self->connection != nullptr && link_state_is_live(self->connection->conn);
}

void bleio_connection_ensure_connected(const bleio_connection_obj_t* self) {
    if (!common_hal_bleio_connection_get_connected(self)) {
        qx_raise_ConnectionError(QX_ERROR_TEXT(
            "Connection has been disconnected and can no longer be used. Create a new connection."));
    }
}

bool common_hal_bleio_connection_get_paired(const bleio_connection_obj_t* self) {
    return self->connection != nullptr && self->connection->pair_status == PAIR_PAIRED;
}

// The payload is the MTU less the 3-byte ATT header: 23 gives 20 and 247 gives 244. Without a link
// the MTU counts as 0 and the default of 20 is returned.
uint16_t bleio_connection_get_max_packet_length(const bleio_connection_internal_t* slot) {
    bt_conn* conn = slot == nullptr ? nullptr : slot->conn.load();
    uint16_t mtu = conn == nullptr ? 0 : bt_gatt_get_mtu(conn);
    return mtu <= att_header_length - 1 ? default_max_packet_length : static_cast<uint16_t>(mtu - att_header_length);
}

// The pointer is loaded once, as the disconnect callback may clear it at any time. The caller must
// drop the returned reference with bt_conn_unref.
bt_conn* bleio_connection_ref_conn(const bleio_connection_internal_t* slot) {
    bt_conn* conn = slot == nullptr ? nullptr : slot->conn.load();
    return conn == nullptr ? nullptr : bt_conn_ref(conn);
}

// Starts the pairing and waits for the callbacks to record its result in the slot. Returns when
// paired or interrupted, and raises on failure. An already paired link returns at once.
void common_hal_bleio_connection_pair(bleio_connection_internal_t* slot, bool) {
    if (slot == nullptr || slot->conn == nullptr) {
        qx_raise_bleio_BluetoothError(QX_ERROR_TEXT("Not connected"));
    }
    if (slot->pair_status == PAIR_PAIRED) {
        return;
    }
    bleio_connection_register_auth_callbacks();
    // Set before security is requested, because the callbacks run on another thread:
    // on_pairing_accept looks for this status, and setting it later could overwrite a result that
    // had already arrived.
    slot->pair_status = PAIR_WAITING;
    slot->sec_err = 0;
    int err = bt_conn_set_security(slot->conn, BT_SECURITY_L2);
    if (err != 0) {
        slot->pair_status = PAIR_NOT_PAIRED;
        raise_zephyr_error(err);
    }
    // When the link already has this level no pairing need follow, and no callback would end the
    // wait, so the level is checked directly.
    if (bt_conn_get_security(slot->conn) >= BT_SECURITY_L2) {
        slot->pair_status = PAIR_PAIRED;
        return;
    }
    if (!wait_for_pairing(slot)) {
        // The link may have gone during the wait, leaving nothing to cancel.
        if (slot->conn != nullptr) {
            bt_conn_auth_cancel(slot->conn);
        }
        slot->pair_status = PAIR_NOT_PAIRED;
        return;
    }
    if (slot->pair_status == PAIR_PAIRED) {
        return;
    }
    // A link lost while waiting also ends here: the slot was reset, so sec_err is 0 and the
    // unspecified message is used.
    uint8_t sec_err = slot->sec_err;
    if (sec_err == 0 || sec_err == BT_SECURITY_ERR_UNSPECIFIED) {
        qx_raise_bleio_SecurityError(QX_ERROR_TEXT(
            "Unspecified issue. The pairing request on the other device may have been declined or ignored."));
    }
    qx_raise_bleio_SecurityError(QX_ERROR_TEXT("Unknown security error: 0x%04x"), sec_err);
}

void common_hal_bleio_connection_disconnect(bleio_connection_internal_t* slot) {
    // An own reference keeps the connection object valid through the call, even if the disconnect
    // callback releases the slot's one meanwhile.
    bt_conn* conn = bleio_connection_ref_conn(slot);
    if (conn == nullptr) {
        return;
    }
    int err = bt_conn_disconnect(conn, BT_HCI_ERR_REMOTE_USER_TERM_CONN);
    bt_conn_unref(conn);
    bleio_adapter_connections_changed();
    // The link may have ended by itself in the meantime; that is the result asked for, so this
    // error is not raised.
    if (err != -ZEPHYR_ENOTCONN) {
        raise_zephyr_error(err);
    }
}
