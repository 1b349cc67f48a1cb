// The board's GATT client: the host calls the firmware makes on a peer's
// database. Each call is one procedure of the link's ATT client, started at
// once or after the procedures before it; its callbacks run on the host's
// receive work queue, where the responses arrive, and a request completes
// with its ATT status (BT_ATT_ERR_UNLIKELY when the link went away).
#include <array>
#include <memory>

#include "sim/rtos/bluetooth/gatt_internal.h"

using namespace tn_gatt;

namespace {

// Descriptor and attribute discovery share one procedure, which reports attributes of whatever
// type; report does the narrowing. A type not listed gives none, which bt_gatt_discover turns into
// EINVAL.
tn_att::procedure discovery_of(uint8_t type) {
    switch (type) {
        case BT_GATT_DISCOVER_PRIMARY: return tn_att::procedure::services;
        case BT_GATT_DISCOVER_CHARACTERISTIC: return tn_att::procedure::characteristics;
        case BT_GATT_DISCOVER_DESCRIPTOR:
        case BT_GATT_DISCOVER_ATTRIBUTE: return tn_att::procedure::descriptors;
        default: return tn_att::procedure::none;
    }
}

// Reports one item found as the attribute the firmware's callback expects.
uint8_t report(bt_conn* conn, bt_gatt_discover_params* params, const tn_att::discovered& d) {
    // The structs below point into this local and into each other, so the firmware's callback must
    // copy what it wants to keep past its return.
    host_uuid type = to_host(d.type);
    bt_gatt_service_val service{&type.uuid, d.end_handle};
    bt_gatt_chrc chrc{&type.uuid, d.value_handle, d.props};
    bt_gatt_attr attr{&type.uuid, nullptr, nullptr, nullptr, d.handle, 0};
    if (params->type == BT_GATT_DISCOVER_PRIMARY) {
        attr = {BT_UUID_GATT_PRIMARY, nullptr, nullptr, &service, d.handle, 0};
    } else if (params->type == BT_GATT_DISCOVER_CHARACTERISTIC) {
        attr = {BT_UUID_GATT_CHRC, nullptr, nullptr, &chrc, d.handle, 0};
    } else if (params->uuid && bt_uuid_cmp(params->uuid, &type.uuid) != 0) {
        // Descriptor results are filtered here because bt_gatt_discover leaves the client's own
        // filter off for them. A mismatch goes on without calling the firmware.
        return BT_GATT_ITER_CONTINUE;
    }
    return params->func(conn, &attr, params);
}

bearer* connected(bt_conn* conn) {
    return conn ? bearer_of(conn) : nullptr;
}

// Queues a write of `len` bytes from `data` (kept alive by `keep`), ending with `done`.
void queue_write(bearer* b, uint16_t handle, const uint8_t* data, uint16_t len, std::shared_ptr<void> keep,
                 std::function<void(tn_att::error)> done) {
    // May run long after the call returned, so everything is captured by value. The client gets
    // only the raw data pointer.
    run_procedure(b, [b, handle, data, len, keep, done] {
        b->client.proc = tn_att::procedure::write;
        b->client.handle = handle;
        b->client.data = data;
        b->client.len = len;
        // keep is captured again here because the setup function is destroyed once the procedure
        // has started, while the client may still read the data until done runs.
        b->done = [keep, done](tn_att::error status, uint16_t) { done(status); };
    });
}

}  // namespace

extern "C" {

int bt_gatt_discover(bt_conn* conn, bt_gatt_discover_params* params) {
    std::lock_guard<std::recursive_mutex> g(lock());
    bearer* b = connected(conn);
    if (!b) {
        return -ENOTCONN;
    }
    tn_att::procedure proc = params ? discovery_of(params->type) : tn_att::procedure::none;
    // Handle 0 is never a valid attribute. Null params give none above, so the first test ends the
    // condition before params is read.
    if (proc == tn_att::procedure::none || !params->func || params->start_handle == 0 ||
        params->start_handle > params->end_handle) {
        return -EINVAL;
    }
    // params is used by pointer until the final callback, so the caller must keep it valid until
    // then.
    run_procedure(b, [b, params, proc] {
        tn_att::client& c = b->client;
        c.proc = proc;
        c.start = params->start_handle;
        c.end = params->end_handle;
        c.filtered = params->uuid && proc != tn_att::procedure::descriptors;
        c.filter = att_uuid(params->uuid);
        b->found = [b, params](const tn_att::discovered& d) {
            return report(b->link->conn, params, d) != BT_GATT_ITER_STOP;
        };
        // A null attribute marks the end. The ATT status is not passed on, so a failed discovery
        // looks to the firmware like one that found nothing more.
        b->done = [b, params](tn_att::error, uint16_t) { params->func(b->link->conn, nullptr, params); };
    });
    return 0;
}

int bt_gatt_read(bt_conn* conn, bt_gatt_read_params* params) {
    std::lock_guard<std::recursive_mutex> g(lock());
    bearer* b = connected(conn);
    if (!b) {
        return -ENOTCONN;
    }
    // Takes a single handle only; reads by UUID or of several handles are refused.
    if (!params || !params->func || params->handle_count != 1 || params->single.handle == 0) {
        return -EINVAL;
    }
    run_procedure(b, [b, params] {
        // Shared by both handlers: once the firmware has answered BT_GATT_ITER_STOP, done must not
        // call it again.
        auto stopped = std::make_shared<bool>(false);
        b->client.proc = tn_att::procedure::read_long;
        b->client.handle = params->single.handle;
        b->client.offset = params->single.offset;
        b->data = [b, params, stopped](const uint8_t* data, size_t len, uint16_t) {
            *stopped = params->func(b->link->conn, 0, params, data, uint16_t(len)) == BT_GATT_ITER_STOP;
            return !*stopped;
        };
        b->done = [b, params, stopped](tn_att::error status, uint16_t) {
            if (!*stopped) {
                // Null data with length 0 ends the read, with OK after the last part or with the
                // error that cut it short.
                params->func(b->link->conn, status, params, nullptr, 0);
            }
        };
    });
    return 0;
}

int bt_gatt_write(bt_conn* conn, bt_gatt_write_params* params) {
    std::lock_guard<std::recursive_mutex> g(lock());
    bearer* b = connected(conn);
    if (!b) {
        return -ENOTCONN;
    }
    if (!params || params->handle == 0 || params->offset != 0 || params->length > BT_ATT_MAX_ATTRIBUTE_LEN ||
        (params->length && !params->data)) {
        return -EINVAL;
    }
    // Nothing is passed as keep, so params->data stays the caller's and must remain valid until
    // the callback.
    queue_write(b, params->handle, static_cast<const uint8_t*>(params->data), params->length, nullptr,
                [b, params](tn_att::error status) {
                    if (params->func) {
                        params->func(b->link->conn, status, params);
                    }
                });
    return 0;
}

int bt_gatt_write_without_response_cb(bt_conn* conn, uint16_t handle, const void* data, uint16_t length, bool sign,
                                      bt_gatt_complete_func_t func, void* user_data) {
    std::lock_guard<std::recursive_mutex> g(lock());
    bearer* b = connected(conn);
    if (!b) {
        return -ENOTCONN;
    }
    // The 3 bytes are the opcode and the handle. At an MTU of 23, 20 bytes fit, and 21 make 24 and
    // are refused.
    if (sign || handle == 0 || length + 3u > b->link->att_mtu || (length && !data)) {
        return -EINVAL;
    }
    uint8_t pdu[tn_att::MAX_MTU];
    size_t n = tn_att::encode_value_pdu(pdu, tn_att::WRITE_CMD, handle, static_cast<const uint8_t*>(data), length);
    // Has no response, so it takes no turn in the procedure queue and can go out before writes
    // that were queued earlier.
    return send_now(b, pdu, n, func, user_data);
}

int bt_gatt_subscribe(bt_conn* conn, bt_gatt_subscribe_params* params) {
    std::lock_guard<std::recursive_mutex> g(lock());
    bearer* b = connected(conn);
    if (!b) {
        return -ENOTCONN;
    }
    if (!params || !params->notify || !params->value_handle || !params->ccc_handle || !params->value) {
        return -EINVAL;
    }
    std::vector<bt_gatt_subscribe_params*>& subs = b->subscriptions;
    // Compared by pointer: the same params can't be added twice, but different params may share a
    // value handle, and each is then called.
    if (std::find(subs.begin(), subs.end(), params) != subs.end()) {
        return -EALREADY;
    }
    // Added before the peer has answered, so a notification sent straight after the CCC write
    // finds its subscriber.
    subs.push_back(params);
    // Low byte first, so 0x0002 becomes 02 00. Held by a shared pointer because the write outlives
    // this call.
    auto value = std::make_shared<std::array<uint8_t, 2>>(std::array<uint8_t, 2>{uint8_t(params->value), uint8_t(params->value >> 8)});
    queue_write(b, params->ccc_handle, value->data(), 2, value, [b, params](tn_att::error status) {
        if (status != tn_att::OK) {
            std::vector<bt_gatt_subscribe_params*>& s = b->subscriptions;
            // Erased by value, not by a saved position: the list may have changed meanwhile, and
            // params may already be gone from it.
            s.erase(std::remove(s.begin(), s.end(), params), s.end());
        }
        if (params->subscribe) {
            params->subscribe(b->link->conn, status, params);
        }
    });
    return 0;
}

int bt_gatt_unsubscribe(bt_conn* conn, bt_gatt_subscribe_params* params) {
    std::lock_guard<std::recursive_mutex> g(lock());
    bearer* b = connected(conn);
    if (!b) {
        return -ENOTCONN;
    }
    std::vector<bt_gatt_subscribe_params*>& subs = b->subscriptions;
    auto it = std::find(subs.begin(), subs.end(), params);
    if (it == subs.end()) {
        return -EINVAL;
    }
    subs.erase(it);
    uint16_t ccc = params->ccc_handle;
    // Static, as the queued write reads it after this function has returned.
    static const uint8_t off[2] = {0, 0};
    queue_write(b, ccc, off, 2, nullptr, [](tn_att::error) {});
    // Called at once, without waiting for the peer's answer. It comes last, when nothing queued
    // refers to params any more, so the firmware may reuse it from inside the callback.
    params->notify(conn, params, nullptr, 0);
    return 0;
}

}  // extern "C"
