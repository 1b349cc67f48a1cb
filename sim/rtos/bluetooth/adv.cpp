// Advertising and the controller commands. The host checks what the air
// would refuse (no set longer than 31 bytes on the wire, intervals in range)
// and hands the encoded sets to the controller; a connectable one-shot
// advertisement ends with the link it leads to.
#include <cstdlib>
#include <cstring>

#include "sim/board/air/air.h"
#include "sim/rtos/bluetooth/host_internal.h"
#include "zephyr/bluetooth/hci.h"

namespace tn_bt {
namespace {

// Guarded by mu, like the two below. Set by bt_le_adv_start; cleared by bt_le_adv_stop,
// tn_bt_ctrl_adv_ended and adv_reset.
bool advertising;
bool adv_connectable;
int8_t tx_power;

// The wire form of AD records; false when it would pass 31 bytes.
bool encode(const bt_data* records, size_t count, std::vector<uint8_t>& out) {
    for (size_t i = 0; i < count; i++) {
        // The 2 stands for the length and type bytes. After a record with one data byte (3 on the
        // wire), one with 26 data bytes brings the set to 31 and passes; 27 is refused.
        if (out.size() + 2 + records[i].data_len > 31) {
            return false;
        }
        // The length byte counts the type byte but not itself.
        out.push_back(static_cast<uint8_t>(records[i].data_len + 1));
        out.push_back(records[i].type);
        out.insert(out.end(), records[i].data, records[i].data + records[i].data_len);
    }
    return true;
}

// The unit is 0.625 ms, so the range is 20 ms to 10.24 s. One bound on each value is enough
// because min may not exceed max.
bool interval_valid(const bt_le_adv_param& p) {
    return p.interval_min >= 0x20 && p.interval_max <= 0x4000 && p.interval_min <= p.interval_max;
}

}  // namespace

void adv_reset() {
    std::lock_guard<std::mutex> g(mu);
    advertising = false;
    adv_connectable = false;
    tx_power = 0;
}

}  // namespace tn_bt

using namespace tn_bt;

// Takes mu, which is not recursive, so the caller must not hold it. bt_le_adv_start and
// bt_le_adv_stop release it before they call the air.
void tn_bt_ctrl_adv_ended() {
    std::lock_guard<std::mutex> g(mu);
    advertising = false;
}

extern "C" {

int bt_le_adv_start(const struct bt_le_adv_param* param, const struct bt_data* ad, size_t ad_len,
                    const struct bt_data* sd, size_t sd_len) {
    std::vector<uint8_t> ad_bytes;
    std::vector<uint8_t> sd_bytes;
    if (!param || !interval_valid(*param) || !encode(ad, ad_len, ad_bytes) || !encode(sd, sd_len, sd_bytes)) {
        return -ZEPHYR_EINVAL;
    }
    if (param->peer) {
        return -ZEPHYR_ENOTSUP;
    }
    bool connectable = param->options & BT_LE_ADV_OPT_CONNECTABLE;
    tn_air_adv_params air{connectable, connectable || (param->options & BT_LE_ADV_OPT_SCANNABLE),
                          static_cast<uint16_t>(param->interval_min), 0};
    bt_addr_le_t own;
    {
        // The checks and the claim share one lock, so two concurrent starts cannot both find
        // advertising false.
        std::lock_guard<std::mutex> g(mu);
        if (!enabled_locked()) {
            return -ZEPHYR_EAGAIN;
        }
        if (advertising) {
            return -ZEPHYR_EALREADY;
        }
        if (connectable && link_count_locked() >= CONFIG_BT_MAX_CONN) {
            return -ZEPHYR_ENOMEM;
        }
        advertising = true;
        adv_connectable = connectable;
        air.tx_power = tx_power;
        own = identity_locked();
    }
    tn_air_adv_start(own, air, ad_bytes, sd_bytes);
    return 0;
}

int bt_le_adv_stop(void) {
    {
        std::lock_guard<std::mutex> g(mu);
        if (!enabled_locked()) {
            return -ZEPHYR_EAGAIN;
        }
        advertising = false;
    }
    tn_air_adv_stop();
    return 0;
}

struct net_buf* bt_hci_cmd_alloc(k_timeout_t) {
    constexpr uint16_t room = 255;
    // One block holds the header and the data room; buf + 1 is the first byte behind the struct.
    auto* buf = static_cast<net_buf*>(calloc(1, sizeof(net_buf) + room));
    buf->__buf = reinterpret_cast<uint8_t*>(buf + 1);
    buf->data = buf->__buf;
    buf->size = room;
    buf->ref = 1;
    return buf;
}

// Every path reaches the unref, so the caller's reference to buf is given up on failure too.
int bt_hci_cmd_send_sync(uint16_t opcode, struct net_buf* buf, struct net_buf** rsp) {
    int result = 0;
    if (!enabled()) {
        result = -ZEPHYR_EAGAIN;
    } else if (opcode != BT_HCI_OP_VS_WRITE_TX_POWER_LEVEL) {
        result = -ZEPHYR_ENOTSUP;
    } else if (!buf || buf->len != 4) {
        result = -ZEPHYR_ENOBUFS;  // the controller's "invalid parameters"
    } else {
        // The level is the last of four parameter bytes and is signed: 0xF8 means -8 dBm.
        int8_t dbm = static_cast<int8_t>(buf->data[3]);
        {
            std::lock_guard<std::mutex> g(mu);
            // Kept for the next bt_le_adv_start; the call below tells the air at once.
            tx_power = dbm;
        }
        tn_air_set_tx_power(dbm);
    }
    net_buf_unref(buf);
    if (rsp) {
        *rsp = nullptr;
        if (result == 0) {
            *rsp = bt_hci_cmd_alloc(K_NO_WAIT);
            net_buf_add_u8(*rsp, 0);
        }
    }
    return result;
}
}
