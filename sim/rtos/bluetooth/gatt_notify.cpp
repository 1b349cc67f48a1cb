// Notifications from the board's GATT server. A notification goes to a link
// whose peer wrote the notify bit into the characteristic's CCC; with no link
// given, to every such link. The transmit pool bounds what is in flight, so
// -ENOMEM and -EAGAIN reach the firmware, which tries again later. Nothing
// longer than the link's MTU - 3 is ever sent: such a call is refused and
// counted, since the firmware must cut its packets to the MTU itself.
#include <cstring>

#include "sim/rtos/bluetooth/gatt_internal.h"

using namespace tn_gatt;

namespace {

const bt_gatt_attr* value_attr(const bt_gatt_notify_params* params) {
    const bt_gatt_attr* attr = params->attr;
    if (params->uuid) {
        // The first attribute of that type from `attr` (or the start) on.
        for (uint32_t h = attr ? attr->handle : 1; h <= 0xFFFF; h++) {
            const bt_gatt_attr* a = find_attr(uint16_t(h));
            if (!a) {
                return nullptr;
            }
            if (bt_uuid_cmp(a->uuid, params->uuid) == 0) {
                return a;
            }
        }
        return nullptr;
    }
    // A characteristic declaration stands for its value.
    if (attr && attr->uuid && bt_uuid_cmp(attr->uuid, BT_UUID_GATT_CHRC) == 0) {
        return bt_gatt_attr_value_handle_attr(attr);
    }
    return attr;
}

bool subscribed(bearer* b, const bt_gatt_attr* ccc, uint16_t type) {
    return ccc && (ccc_value(ccc, &b->link->remote) & type);
}

int notify_one(bearer* b, const bt_gatt_attr* attr, const bt_gatt_notify_params* params) {
    if (params->len + 3u > b->link->att_mtu) {
        oversized_notifications++;
        return -EINVAL;
    }
    uint8_t pdu[tn_att::MAX_MTU];
    size_t n = tn_att::encode_value_pdu(pdu, tn_att::NOTIFY, attr->handle, static_cast<const uint8_t*>(params->data),
                                        params->len);
    return send_now(b, pdu, n, params->func, params->user_data);
}

}  // namespace

extern "C" {

int bt_gatt_notify_cb(bt_conn* conn, bt_gatt_notify_params* params) {
    std::lock_guard<std::recursive_mutex> g(lock());
    const bt_gatt_attr* attr = params ? value_attr(params) : nullptr;
    if (!attr || !attr->handle) {
        return -EINVAL;
    }
    const bt_gatt_attr* ccc = ccc_of(attr);
    if (conn) {
        bearer* b = bearer_of(conn);
        if (!b) {
            return -ENOTCONN;
        }
        return subscribed(b, ccc, BT_GATT_CCC_NOTIFY) ? notify_one(b, attr, params) : -EINVAL;
    }
    int result = 0;
    for_each_bearer([&](bearer* b) {
        if (subscribed(b, ccc, BT_GATT_CCC_NOTIFY)) {
            int r = notify_one(b, attr, params);
            result = result ? result : r;
        }
    });
    return result;
}

bool bt_gatt_is_subscribed(bt_conn* conn, const bt_gatt_attr* attr, uint16_t ccc_type) {
    std::lock_guard<std::recursive_mutex> g(lock());
    bearer* b = bearer_of(conn);
    if (!b || !attr) {
        return false;
    }
    if (attr->uuid && bt_uuid_cmp(attr->uuid, BT_UUID_GATT_CHRC) == 0) {
        attr = bt_gatt_attr_value_handle_attr(attr);
    }
    return subscribed(b, ccc_of(attr), ccc_type);
}

}  // extern "C"
