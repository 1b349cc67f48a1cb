/*
 * The GATT client. Reads and writes are synchronous: one procedure at a time
 * from the main thread, whose parameters and result live in one static
 * context that the host's completion (on the receive work queue) fills.
 *
 * Subscriptions are records in the port heap, one per set_cccd. The port
 * heap has no lock, so only the main thread allocates and frees them: the
 * receive thread marks a record ended (the host ends a subscription when its
 * link goes) and queues a background callback that frees ended records; the
 * program-end reset unsubscribes and frees them all. Each record holds a
 * host reference on its link, so ending it never touches a freed link.
 */
#include "ports/zephyr-tn/common-hal/_bleio/gattc.h"

#include <atomic>
#include <cstring>

#include "ports/zephyr-tn/bindings/zephyr_kernel/__init__.h"
#include "ports/zephyr-tn/common-hal/_bleio/gatt_util.h"
#include "py/gc.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "shared-bindings/_bleio/Characteristic.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/translate/translate.h"
#include "zephyr/bluetooth/gatt.h"

namespace {

struct sync_context_t {
    std::atomic<bool> done;
    std::atomic<uint8_t> status;
    uint8_t* buffer;
    size_t room;
    std::atomic<size_t> copied;
    bool copied_once;
};

sync_context_t sync_ctx;
struct bt_gatt_read_params read_params;
struct bt_gatt_write_params write_params;

struct subscription_t {
    struct bt_gatt_subscribe_params params;  // first: the host hands these back
    bleio_characteristic_obj_t* characteristic;
    struct bt_conn* conn;  // a host reference
    std::atomic<bool> ended;
    subscription_t* next;
};

subscription_t* subscriptions = nullptr;
background_callback_t free_ended_cb;

uint8_t read_cb(struct bt_conn*, uint8_t err, struct bt_gatt_read_params*, const void* data, uint16_t length) {
    if (err == 0 && data != nullptr && !sync_ctx.copied_once) {
        size_t n = length < sync_ctx.room ? length : sync_ctx.room;
        memcpy(sync_ctx.buffer, data, n);
        sync_ctx.copied = n;
        sync_ctx.copied_once = true;
    }
    sync_ctx.status = err;
    sync_ctx.done = true;
    return BT_GATT_ITER_STOP;
}

void write_cb(struct bt_conn*, uint8_t err, struct bt_gatt_write_params*) {
    sync_ctx.status = err;
    sync_ctx.done = true;
}

struct bt_conn* take_conn(const bleio_connection_internal_t* slot) {
    struct bt_conn* conn = slot == nullptr ? nullptr : bleio_connection_ref_conn(slot);
    if (conn == nullptr) {
        qx_raise_ConnectionError(QX_ERROR_TEXT("Not connected"));
    }
    return conn;
}

void start_sync(uint8_t* buffer, size_t room) {
    sync_ctx.done = false;
    sync_ctx.status = 0;
    sync_ctx.buffer = buffer;
    sync_ctx.room = room;
    sync_ctx.copied = 0;
    sync_ctx.copied_once = false;
}

// Waits for the completion; a link that goes first ends the wait too.
void finish_sync(struct bt_conn* conn, int start_err) {
    if (start_err != 0) {
        bt_conn_unref(conn);
        raise_zephyr_error(start_err);
    }
    while (!sync_ctx.done && bleio_conn_is_connected(conn)) {
        bleio_wait_step();
    }
    uint8_t status = sync_ctx.done ? sync_ctx.status.load() : BT_ATT_ERR_UNLIKELY;
    bool connected = bleio_conn_is_connected(conn);
    bt_conn_unref(conn);
    bleio_gattc_check_status(connected ? conn : nullptr, status);
}

subscription_t* subscription_of(struct bt_gatt_subscribe_params* params) {
    return reinterpret_cast<subscription_t*>(params);
}

void free_subscription(subscription_t* s) {
    bt_gatt_unsubscribe(s->conn, &s->params);
    bt_conn_unref(s->conn);
    port_free(s);
}

// Frees the records whose subscription ended; all of them when `all`.
void free_subscriptions(bool all) {
    subscription_t** p = &subscriptions;
    while (*p != nullptr) {
        subscription_t* s = *p;
        if (all || s->ended) {
            *p = s->next;
            free_subscription(s);
        } else {
            p = &s->next;
        }
    }
}

void free_ended(void*) {
    free_subscriptions(false);
}

uint8_t on_gattc_notify(struct bt_conn* conn, struct bt_gatt_subscribe_params* params, const void* data,
                        uint16_t length) {
    subscription_t* s = subscription_of(params);
    if (data == nullptr) {
        s->ended = true;
        background_callback_add(&free_ended_cb, free_ended, nullptr);
        return BT_GATT_ITER_STOP;
    }
    bleio_characteristic_feed_observer(s->characteristic, conn, static_cast<const uint8_t*>(data), length);
    return BT_GATT_ITER_CONTINUE;
}

}  // namespace

void bleio_gattc_check_status(const struct bt_conn* conn, uint8_t status) {
    if (status == 0) {
        return;
    }
    if (!bleio_conn_is_connected(conn)) {
        qx_raise_ConnectionError(QX_ERROR_TEXT("Not connected"));
    }
    switch (status) {
        case BT_ATT_ERR_READ_NOT_PERMITTED:
            qx_raise_bleio_BluetoothError(QX_ERROR_TEXT("%q not permitted"), QX_QSTR_read);
        case BT_ATT_ERR_WRITE_NOT_PERMITTED:
            qx_raise_bleio_BluetoothError(QX_ERROR_TEXT("%q not permitted"), QX_QSTR_write);
        case BT_ATT_ERR_AUTHENTICATION:
            qx_raise_bleio_SecurityError(QX_ERROR_TEXT("Insufficient authentication"));
        case BT_ATT_ERR_AUTHORIZATION:
            qx_raise_bleio_SecurityError(QX_ERROR_TEXT("Insufficient authorization"));
        case BT_ATT_ERR_ENCRYPTION_KEY_SIZE:
        case BT_ATT_ERR_INSUFFICIENT_ENCRYPTION:
            qx_raise_bleio_SecurityError(QX_ERROR_TEXT("Insufficient encryption"));
        case BT_ATT_ERR_INVALID_ATTRIBUTE_LEN:
            qx_raise_ValueError_varg(QX_ERROR_TEXT("Invalid %q"), QX_QSTR_length);
        default:
            qx_raise_bleio_BluetoothError(QX_ERROR_TEXT("Unknown gatt error: 0x%04x"), status);
    }
}

size_t bleio_gattc_read_sync(const bleio_connection_internal_t* slot, uint16_t handle, uint8_t* buffer,
                             size_t length) {
    struct bt_conn* conn = take_conn(slot);
    start_sync(buffer, length);
    read_params = {};
    read_params.func = read_cb;
    read_params.handle_count = 1;
    read_params.single.handle = handle;
    read_params.single.offset = 0;
    finish_sync(conn, bt_gatt_read(conn, &read_params));
    return sync_ctx.copied;
}

void bleio_gattc_write_sync(const bleio_connection_internal_t* slot, uint16_t handle, const uint8_t* data,
                            size_t length) {
    struct bt_conn* conn = take_conn(slot);
    start_sync(nullptr, 0);
    write_params = {};
    write_params.func = write_cb;
    write_params.handle = handle;
    write_params.offset = 0;
    write_params.data = data;
    write_params.length = static_cast<uint16_t>(length);
    finish_sync(conn, bt_gatt_write(conn, &write_params));
}

void bleio_gattc_subscribe(bleio_characteristic_obj_t* characteristic, struct bt_conn* conn, uint16_t ccc_value) {
    free_subscriptions(false);
    auto* s = static_cast<subscription_t*>(port_malloc_zero(sizeof(subscription_t), false));
    if (s == nullptr) {
        bt_conn_unref(conn);
        qx_raise_msg(&qx_type_MemoryError, nullptr);
    }
    s->characteristic = characteristic;
    s->conn = conn;
    s->params.notify = on_gattc_notify;
    s->params.value_handle = characteristic->handle;
    s->params.ccc_handle = characteristic->cccd_handle;
    s->params.value = ccc_value;
    int err = bt_gatt_subscribe(conn, &s->params);
    if (err != 0) {
        bt_conn_unref(conn);
        port_free(s);
        raise_zephyr_error(err);
    }
    s->next = subscriptions;
    subscriptions = s;
}

void bleio_gattc_reset() {
    free_subscriptions(true);
}

void bleio_gattc_gc_collect() {
    for (subscription_t* s = subscriptions; s != nullptr; s = s->next) {
        gc_collect_ptr(s->characteristic);
    }
}
