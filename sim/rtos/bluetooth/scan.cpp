// Scanning: the controller's reports go to every registered listener and to
// the scan's own callback, on the receive work queue, while the scan runs.
#include <algorithm>

#include "sim/board/air/air.h"
#include "sim/rtos/bluetooth/host_internal.h"

namespace tn_bt {
namespace {

// Carries advertising reports from the controller to the firmware's scan callbacks. The
// tn_bt_ctrl_* entry points only queue work; deliver and timed_out run later and test `scanning`
// again, so a report still queued when the scan stops is dropped. `mu` guards the three variables
// here. Callbacks run on copies taken under it and after its release, so they may call the scan
// functions themselves.
bool scanning;
bt_le_scan_cb_t* scan_fn;
// Never destroyed, so work still running at process exit finds the list intact. It holds the
// callers' pointers, not copies of their structures.
std::vector<bt_le_scan_cb*>& listeners = *new std::vector<bt_le_scan_cb*>;

// Non-connectable advertising has none of these properties and takes the default, as an unknown
// type does.
uint16_t props_of(uint8_t adv_type) {
    switch (adv_type) {
    case BT_GAP_ADV_TYPE_ADV_IND:
        return BT_GAP_ADV_PROP_CONNECTABLE | BT_GAP_ADV_PROP_SCANNABLE;
    case BT_GAP_ADV_TYPE_ADV_DIRECT_IND:
        return BT_GAP_ADV_PROP_CONNECTABLE | BT_GAP_ADV_PROP_DIRECTED;
    case BT_GAP_ADV_TYPE_ADV_SCAN_IND:
        return BT_GAP_ADV_PROP_SCANNABLE;
    case BT_GAP_ADV_TYPE_SCAN_RSP:
        return BT_GAP_ADV_PROP_SCAN_RESPONSE | BT_GAP_ADV_PROP_SCANNABLE;
    default:
        return 0;
    }
}

void deliver(const bt_addr_le_t& addr, int8_t rssi, uint8_t adv_type, std::vector<uint8_t> data) {
    std::vector<bt_le_scan_cb*> to;
    bt_le_scan_cb_t* fn;
    {
        std::lock_guard<std::mutex> g(mu);
        if (!scanning) {
            return;
        }
        to = listeners;
        fn = scan_fn;
    }
    bt_le_scan_recv_info info{&addr, 0, rssi, BT_GAP_TX_POWER_INVALID, adv_type, props_of(adv_type), 0,
                              BT_GAP_LE_PHY_1M, 0};
    for (bt_le_scan_cb* cb : to) {
        // Each listener gets a new buffer header, because parsing a buffer moves its data pointer
        // and length. The bytes beneath are shared.
        net_buf_simple buf{data.data(), static_cast<uint16_t>(data.size()), static_cast<uint16_t>(data.size()),
                           data.data()};
        if (cb->recv) {
            cb->recv(&info, &buf);
        }
    }
    if (fn) {
        net_buf_simple buf{data.data(), static_cast<uint16_t>(data.size()), static_cast<uint16_t>(data.size()),
                           data.data()};
        fn(&addr, rssi, adv_type, &buf);
    }
}

// Only listeners hear of a time-out; the scan's own callback has no such call. After a stop there
// is nothing left to report.
void timed_out() {
    std::vector<bt_le_scan_cb*> to;
    {
        std::lock_guard<std::mutex> g(mu);
        if (!scanning) {
            return;
        }
        scanning = false;
        to = listeners;
    }
    for (bt_le_scan_cb* cb : to) {
        if (cb->timeout) {
            cb->timeout();
        }
    }
}

bool params_valid(const bt_le_scan_param& p) {
    // In units of 0.625 ms, 4 is 2.5 ms and 0x4000 is 10.24 s. A window equal to the interval
    // scans without a pause.
    return p.type <= BT_LE_SCAN_TYPE_ACTIVE && p.interval >= 4 && p.interval <= 0x4000 && p.window >= 4 &&
           p.window <= p.interval;
}

}  // namespace

void scan_reset() {
    std::lock_guard<std::mutex> g(mu);
    scanning = false;
    scan_fn = nullptr;
    listeners.clear();
}

}  // namespace tn_bt

using namespace tn_bt;

void tn_bt_ctrl_adv_report(const bt_addr_le_t& addr, int8_t rssi, uint8_t adv_type, const std::vector<uint8_t>& data) {
    // The report is copied into the closure, since it is delivered after this call has returned.
    tn_bt_rx_submit([addr, rssi, adv_type, data] { deliver(addr, rssi, adv_type, data); });
}

void tn_bt_ctrl_scan_timeout() {
    tn_bt_rx_submit(timed_out);
}

extern "C" {

int bt_le_scan_cb_register(struct bt_le_scan_cb* cb) {
    std::lock_guard<std::mutex> g(mu);
    if (std::find(listeners.begin(), listeners.end(), cb) != listeners.end()) {
        return -ZEPHYR_EEXIST;
    }
    listeners.push_back(cb);
    return 0;
}

void bt_le_scan_cb_unregister(struct bt_le_scan_cb* cb) {
    std::lock_guard<std::mutex> g(mu);
    listeners.erase(std::remove(listeners.begin(), listeners.end(), cb), listeners.end());
}

int bt_le_scan_start(const struct bt_le_scan_param* param, bt_le_scan_cb_t cb) {
    if (!param || !params_valid(*param)) {
        return -ZEPHYR_EINVAL;
    }
    {
        std::lock_guard<std::mutex> g(mu);
        if (!enabled_locked()) {
            return -ZEPHYR_EAGAIN;
        }
        if (scanning) {
            return -ZEPHYR_EALREADY;
        }
        // Set before the air starts, or deliver would drop a report that comes at once.
        scanning = true;
        scan_fn = cb;
    }
    tn_air_scan_start({param->type == BT_LE_SCAN_TYPE_ACTIVE, param->interval, param->window, param->timeout});
    return 0;
}

int bt_le_scan_stop(void) {
    {
        std::lock_guard<std::mutex> g(mu);
        if (!scanning) {
            return -ZEPHYR_EALREADY;
        }
        scanning = false;
    }
    tn_air_scan_stop();
    return 0;
}
}
