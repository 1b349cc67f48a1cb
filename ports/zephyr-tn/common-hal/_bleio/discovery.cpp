/*
 * Discovery of a peer's services, characteristics and descriptors. The
 * host reports each item on its receive work queue; the records go into one
 * batch of fixed size, allocated by the main thread before the procedure
 * starts (the port heap has no lock), and the main thread turns them into
 * objects once the procedure ends. Items beyond a full batch are ignored and
 * the procedure is run again from after the last one kept, so a peer with
 * thousands of attributes costs one batch of port heap, never more.
 */
#include <atomic>
#include <cstring>

#include "ports/zephyr-tn/bindings/zephyr_kernel/__init__.h"
#include "ports/zephyr-tn/common-hal/_bleio/gatt_perm.h"
#include "ports/zephyr-tn/common-hal/_bleio/gatt_util.h"
#include "py/argcheck.h"
#include "py/nlr.h"
#include "py/objlist.h"
#include "py/objtuple.h"
#include "py/raise.h"
#include "py/runtime_iter.h"
#include "py/runtime.h"
#include "shared-bindings/_bleio/Characteristic.h"
#include "shared-bindings/_bleio/Descriptor.h"
#include "shared-bindings/_bleio/Service.h"
#include "supervisor/port.h"
#include "supervisor/shared/translate/translate.h"
#include "zephyr/bluetooth/gatt.h"
#include "zephyr/rtos_errno.h"

namespace {

// Walks a peer's attribute table in three passes: primary services, then the characteristics
// inside each service, then the descriptors behind each characteristic. Each pass goes through
// run_all, which repeats run until the range is covered and hands the batched records to a
// function that builds objects. The callback and the main thread share one static context, batch
// and parameter block, so only one procedure may be in flight. The entry point owns the batch and
// the link reference and releases both whether the walk returns or raises.
constexpr size_t batch_size = 32;
// Descriptors are looked for on this many characteristics of a service.
constexpr size_t max_described = 16;

// One item as the callback saw it, copied out so that nothing points into the host's data
// afterwards. The uuid field has room for the largest form, and its type tells which form it
// really holds.
struct record_t {
    struct bt_uuid_128 uuid;
    uint16_t handle;      // service start, characteristic declaration, descriptor
    uint16_t end_handle;  // services
    uint16_t value_handle;
    uint8_t props;
};

// The callback writes done, count and overflowed, and run resets them before each procedure. The
// aborted flag is cleared once per discovery instead, so an abort between two procedures still
// stops the walk.
struct discovery_ctx_t {
    std::atomic<bool> done;
    std::atomic<bool> aborted;
    std::atomic<size_t> count;
    std::atomic<bool> overflowed;
    record_t* records;
};

discovery_ctx_t ctx;
struct bt_gatt_discover_params params;
struct bt_uuid_128 filter_uuid;

void copy_uuid(const struct bt_uuid* from, struct bt_uuid_128* to) {
    *to = {};
    // Copies only as much as the source type has; taking the 128-bit size from a 16-bit UUID would
    // read past its end.
    size_t size = from->type == BT_UUID_TYPE_16 ? sizeof(bt_uuid_16)
                  : from->type == BT_UUID_TYPE_32 ? sizeof(bt_uuid_32)
                                                  : sizeof(bt_uuid_128);
    memcpy(to, from, size);
}

uint8_t discover_cb(struct bt_conn*, const struct bt_gatt_attr* attr, struct bt_gatt_discover_params* p) {
    // A null attribute is the host's end-of-procedure call, and the only place that sets done.
    if (attr == nullptr) {
        ctx.done = true;
        return BT_GATT_ITER_STOP;
    }
    size_t n = ctx.count.load();
    if (n == batch_size) {
        ctx.overflowed = true;
        // Continuing, rather than stopping, lets the procedure reach its final null call; without
        // that call done would stay false and run would keep waiting.
        return BT_GATT_ITER_CONTINUE;
    }
    record_t* r = &ctx.records[n];
    *r = {};
    r->handle = attr->handle;
    if (p->type == BT_GATT_DISCOVER_PRIMARY) {
        const auto* val = static_cast<const struct bt_gatt_service_val*>(attr->user_data);
        copy_uuid(val->uuid, &r->uuid);
        r->end_handle = val->end_handle;
    } else if (p->type == BT_GATT_DISCOVER_CHARACTERISTIC) {
        const auto* chrc = static_cast<const struct bt_gatt_chrc*>(attr->user_data);
        copy_uuid(chrc->uuid, &r->uuid);
        r->value_handle = chrc->value_handle;
        r->props = chrc->properties;
    } else {
        copy_uuid(attr->uuid, &r->uuid);
    }
    // Counted only after the record is filled, so count never covers a half-written entry.
    ctx.count = n + 1;
    return BT_GATT_ITER_CONTINUE;
}

struct walk_t {
    bleio_connection_obj_t* connection;
    struct bt_conn* conn;  // a host reference for the whole discovery
};

// The caller's handler frees the batch and drops the reference.
[[noreturn]] void fail_not_connected() {
    qx_raise_bleio_BluetoothError(QX_ERROR_TEXT("Not connected"));
}

// One run of a procedure over [start, end]; false when the range had nothing ("no entry").
bool run(walk_t* w, uint8_t type, const struct bt_uuid* uuid, uint16_t start, uint16_t end) {
    ctx.done = false;
    ctx.count = 0;
    ctx.overflowed = false;
    // The host keeps using this block after bt_gatt_discover returns, which is why it is static
    // and is refilled only between procedures.
    params = {};
    params.uuid = uuid;
    params.func = discover_cb;
    params.start_handle = start;
    params.end_handle = end;
    params.type = type;
    int err = bt_gatt_discover(w->conn, &params);
    if (err == -ZEPHYR_ENOENT) {
        return false;
    }
    if (err != 0) {
        raise_zephyr_error(err);
    }
    while (!ctx.done && !ctx.aborted && bleio_conn_is_connected(w->conn)) {
        bleio_wait_step();
    }
    // Checked even if done is set: a link lost at the end of a procedure fails the discovery
    // instead of returning a partial result.
    if (ctx.aborted || !bleio_conn_is_connected(w->conn)) {
        fail_not_connected();
    }
    return true;
}

// Runs a procedure over [start, end] in batches, handing each record to `take`.
template <class Take>
void run_all(walk_t* w, uint8_t type, const struct bt_uuid* uuid, uint16_t start, uint16_t end, Take take) {
    for (;;) {
        if (!run(w, type, uuid, start, end)) {
            return;
        }
        // The procedure has ended, so the batch is stable while it is read. The take function must
        // not start another procedure, which would overwrite the records still to be handed over.
        size_t n = ctx.count;
        for (size_t i = 0; i < n; i++) {
            take(ctx.records[i]);
        }
        uint16_t last = n == 0 ? end : ctx.records[n - 1].handle;
        // Stopping at last >= end also keeps last + 1 from wrapping to 0 when the last handle is
        // 0xFFFF.
        if (!ctx.overflowed || n == 0 || last >= end) {
            return;
        }
        // With 40 services, the first run keeps 32 and ignores 8. If the 32nd starts at handle
        // 200, the second run starts at 201 and finds the other 8.
        start = static_cast<uint16_t>(last + 1);
    }
}

bleio_uuid_obj_t* uuid_object(const record_t& r) {
    return bleio_uuid_from_zephyr(&r.uuid.uuid);
}

void add_service(walk_t* w, qx_obj_t list, const record_t& r) {
    auto* service = qx_obj_malloc<bleio_service_obj_t>(&bleio_service_type);
    // A peer may report an end below the start. Start 0x20 with end 0x10 becomes 0x20 to 0x20,
    // which discover_service_contents then skips as empty.
    uint16_t end = r.end_handle < r.handle ? r.handle : r.end_handle;
    common_hal_bleio_service_from_remote_service(service, w->connection, uuid_object(r), r.handle, end);
    qx_obj_list_append(list, QX_OBJ_FROM_PTR(service));
}

void add_characteristic(bleio_service_obj_t* service, const record_t& r) {
    auto* characteristic = qx_obj_malloc_with_finaliser<bleio_characteristic_obj_t>(&bleio_characteristic_type);
    common_hal_bleio_characteristic_construct(characteristic, service, r.value_handle, uuid_object(r),
                                              bleio_props_from_zephyr(r.props), SECURITY_MODE_OPEN,
                                              SECURITY_MODE_OPEN, 20, false, nullptr, 0, qx_const_none);
    // The declaration handle marks where the previous characteristic's descriptors stop;
    // discover_descriptors relies on it.
    characteristic->def_handle = r.handle;
}

void add_descriptor(bleio_characteristic_obj_t* characteristic, const record_t& r) {
    auto* descriptor = qx_obj_malloc<bleio_descriptor_obj_t>(&bleio_descriptor_type);
    common_hal_bleio_descriptor_construct(descriptor, characteristic, uuid_object(r), SECURITY_MODE_OPEN,
                                          SECURITY_MODE_OPEN, 20, false, nullptr, 0);
    descriptor->handle = r.handle;
    qx_obj_list_append(characteristic->descriptor_list, QX_OBJ_FROM_PTR(descriptor));
    // The switch reads the UUID as a 16-bit one, so longer forms must leave first. They are still
    // in the descriptor list.
    if (r.uuid.uuid.type != BT_UUID_TYPE_16) {
        return;
    }
    switch (BT_UUID_16(&r.uuid.uuid)->val) {
        case BT_UUID_GATT_CCC_VAL:
            // bleio_gattc_subscribe later passes this handle to the host as the CCC to write.
            characteristic->cccd_handle = r.handle;
            break;
        case BT_UUID_GATT_SCC_VAL:
            characteristic->sccd_handle = r.handle;
            break;
        case BT_UUID_GATT_CUD_VAL:
            characteristic->user_desc_handle = r.handle;
            break;
        default:
            break;
    }
}

void discover_descriptors(walk_t* w, bleio_service_obj_t* service) {
    size_t len = 0;
    qx_obj_t* items = nullptr;
    qx_obj_list_get(service->characteristic_list, &len, &items);
    for (size_t i = 0; i < len && i < max_described; i++) {
        auto* characteristic = static_cast<bleio_characteristic_obj_t*>(QX_OBJ_TO_PTR(items[i]));
        uint16_t start = static_cast<uint16_t>(characteristic->handle + 1);
        // Descriptors lie between a value and the next declaration, or the service's end for the
        // last characteristic. Value 0x12 with the next declaration at 0x15 searches 0x13 to 0x14;
        // with it at 0x13 the range is empty and is skipped.
        uint16_t end = i + 1 < len
                           ? static_cast<uint16_t>(
                                 static_cast<bleio_characteristic_obj_t*>(QX_OBJ_TO_PTR(items[i + 1]))->def_handle - 1)
                           : service->end_handle;
        // For a value at 0xFFFF the start has wrapped to 0, so the range test alone would not
        // catch it.
        if (characteristic->handle == 0xFFFF || start > end) {
            continue;
        }
        run_all(w, BT_GATT_DISCOVER_DESCRIPTOR, nullptr, start, end,
                [&](const record_t& r) { add_descriptor(characteristic, r); });
    }
}

void discover_service_contents(walk_t* w, bleio_service_obj_t* service) {
    // The declaration itself takes the start handle, so equal handles leave no room for
    // characteristics. This also keeps start_handle + 1 from wrapping.
    if (service->start_handle >= service->end_handle) {
        return;
    }
    run_all(w, BT_GATT_DISCOVER_CHARACTERISTIC, nullptr, static_cast<uint16_t>(service->start_handle + 1),
            service->end_handle, [&](const record_t& r) { add_characteristic(service, r); });
    discover_descriptors(w, service);
}

void discover_services(walk_t* w, qx_obj_t list, qx_obj_t whitelist) {
    auto take = [&](const record_t& r) { add_service(w, list, r); };
    if (whitelist == qx_const_none) {
        run_all(w, BT_GATT_DISCOVER_PRIMARY, nullptr, 1, 0xFFFF, take);
        return;
    }
    qx_obj_iter_buf_t iter_buf;
    qx_obj_t iterable = qx_getiter(whitelist, &iter_buf);
    // Each UUID gets its own search of the whole handle range, so results follow the whitelist's
    // order, and a UUID listed twice yields its services twice. An empty whitelist finds nothing,
    // unlike None.
    for (qx_obj_t item; (item = qx_iternext(iterable)) != QX_OBJ_STOP_ITERATION;) {
        auto* uuid = static_cast<bleio_uuid_obj_t*>(
            QX_OBJ_TO_PTR(qx_arg_validate_type(item, &bleio_uuid_type, QX_QSTR_uuid)));
        bleio_uuid_to_zephyr(uuid, &filter_uuid);
        run_all(w, BT_GATT_DISCOVER_PRIMARY, &filter_uuid.uuid, 1, 0xFFFF, take);
    }
}

qx_obj_t discover_all(walk_t* w, qx_obj_t whitelist) {
    qx_obj_t list = qx_obj_new_list(0, nullptr);
    discover_services(w, list, whitelist);
    size_t len = 0;
    qx_obj_t* items = nullptr;
    qx_obj_list_get(list, &len, &items);
    // Contents wait until the service list is complete, since their procedures reuse the batch the
    // service records came from.
    for (size_t i = 0; i < len; i++) {
        discover_service_contents(w, static_cast<bleio_service_obj_t*>(QX_OBJ_TO_PTR(items[i])));
    }
    return qx_obj_new_tuple(len, items);
}

void release(walk_t* w) {
    port_free(ctx.records);
    ctx.records = nullptr;
    bt_conn_unref(w->conn);
}

}  // namespace

void bleio_connection_discovery_abort() {
    // Only raises a flag; the wait in run notices it and raises on the main thread, where the
    // cleanup handler is.
    ctx.aborted = true;
}

qx_obj_t common_hal_bleio_connection_discover_remote_services(bleio_connection_obj_t* self, qx_obj_t whitelist) {
    walk_t w{self, self->connection == nullptr ? nullptr : bleio_connection_ref_conn(self->connection)};
    if (w.conn == nullptr) {
        qx_raise_bleio_BluetoothError(QX_ERROR_TEXT("Not connected"));
    }
    ctx.aborted = false;
    ctx.records = static_cast<record_t*>(port_malloc(batch_size * sizeof(record_t), false));
    if (ctx.records == nullptr) {
        // No handler is in place yet, so the link reference is dropped by hand.
        bt_conn_unref(w.conn);
        qx_raise_msg(&qx_type_MemoryError, nullptr);
    }
    nlr_buf_t nlr;
    // Raises from anywhere in the walk land here; the batch and reference are released before the
    // exception goes on to the caller.
    if (nlr_push(&nlr) != 0) {
        release(&w);
        nlr_jump(nlr.ret_val);
    }
    qx_obj_t services = discover_all(&w, whitelist);
    nlr_pop();
    release(&w);
    return services;
}
