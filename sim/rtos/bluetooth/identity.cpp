// The board's identity address and device name. The identity is the board's
// static random address, made from the chip's device id as the radio's
// factory address is; it is kept in the settings once created.
#include <cstdio>
#include <cstring>

#include "sim/rtos/bluetooth/host_internal.h"
#include "zephyr/drivers/hwinfo.h"

namespace tn_bt {
namespace {

// Holds the identity and the device name, changing both under mu. bt_id_create fills an absent
// identity once the host is enabled, then saves it; identity_restore_locked overwrites it
// unchecked, and identity_reset clears it and puts the default name back.
bt_addr_le_t id_addr;  // all zero: no identity yet
char name[CONFIG_BT_DEVICE_NAME_MAX + 1] = "ZINNWORTH";

bool is_zero(const bt_addr_le_t& a) {
    return bt_addr_le_eq(&a, BT_ADDR_LE_ANY);
}

bt_addr_le_t factory_address() {
    uint8_t id[8] = {};
    hwinfo_get_device_id(id, sizeof id);
    bt_addr_le_t a{BT_ADDR_LE_RANDOM, {}};
    memcpy(a.a.val, id + 2, 6);
    // Sets the top two bits, so 0x12 becomes 0xD2; bt_id_create refuses an address without them.
    a.a.val[5] |= 0xc0;  // static random
    return a;
}

}  // namespace

bt_addr_le_t identity() {
    std::lock_guard<std::mutex> g(mu);
    return id_addr;
}

bt_addr_le_t identity_locked() {
    return id_addr;
}

void identity_restore_locked(const bt_addr_le_t& addr) {
    id_addr = addr;
}

void identity_reset() {
    std::lock_guard<std::mutex> g(mu);
    id_addr = bt_addr_le_t{};
    strcpy(name, "ZINNWORTH");
}

}  // namespace tn_bt

using namespace tn_bt;

extern "C" {

void bt_id_get(bt_addr_le_t* addrs, size_t* count) {
    std::lock_guard<std::mutex> g(mu);
    // On entry count is the room in addrs; with none, addrs is not written.
    size_t n = !enabled_locked() || is_zero(id_addr) || *count == 0 ? 0 : 1;
    if (n) {
        addrs[0] = id_addr;
    }
    *count = n;
}

int bt_id_create(bt_addr_le_t* addr, uint8_t* irk) {
    if (irk) {
        return -ZEPHYR_EINVAL;
    }
    bt_addr_le_t chosen = addr && !is_zero(*addr) ? *addr : factory_address();
    if (chosen.type != BT_ADDR_LE_RANDOM || !BT_ADDR_IS_STATIC(&chosen.a)) {
        return -ZEPHYR_EINVAL;
    }
    {
        std::lock_guard<std::mutex> g(mu);
        if (!enabled_locked()) {
            return -ZEPHYR_EAGAIN;
        }
        if (!is_zero(id_addr)) {
            // There is one slot: the same address again gives -EALREADY, a different one -ENOMEM.
            return bt_addr_le_eq(&id_addr, &chosen) ? -ZEPHYR_EALREADY : -ZEPHYR_ENOMEM;
        }
        id_addr = chosen;
    }
    if (addr) {
        *addr = chosen;
    }
    // Called with mu released, since that mutex is not recursive, and after id_addr is set, so the
    // new identity is what gets saved.
    settings_save_all();
    return 0;
}

int bt_set_name(const char* new_name) {
    size_t len = strlen(new_name);
    if (len > size_t(CONFIG_BT_DEVICE_NAME_MAX)) {
        return -ZEPHYR_ENOMEM;
    }
    std::lock_guard<std::mutex> g(mu);
    // The extra byte is the terminator; a name of exactly CONFIG_BT_DEVICE_NAME_MAX bytes still
    // fits.
    memcpy(name, new_name, len + 1);
    return 0;
}

const char* bt_get_name(void) {
    return name;
}

int bt_addr_le_to_str(const bt_addr_le_t* addr, char* str, size_t len) {
    static const char* const types[] = {"public", "random", "public-id", "random-id"};
    const uint8_t* v = addr->a.val;
    char type[10];
    if (addr->type < 4) {
        snprintf(type, sizeof type, "%s", types[addr->type]);
    } else {
        snprintf(type, sizeof type, "0x%02x", addr->type);
    }
    // The lowest byte is stored first, so printing starts at v[5]. The full length is returned
    // even when str is too short: 26 for a "random" address.
    return snprintf(str, len, "%02X:%02X:%02X:%02X:%02X:%02X (%s)", v[5], v[4], v[3], v[2], v[1], v[0], type);
}
}
