// The Bluetooth host's settings file reader over any bytes: it never reads
// out of bounds, keeps at most the bond limit with bounded subscriptions,
// keeps no bond of a file it refuses, and what it keeps writes back and
// reads again the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sim/rtos/bluetooth/settings_file.h"
#include "zephyr/bluetooth/bluetooth.h"

namespace {

bool same(const tn_bt_settings_image& a, const tn_bt_settings_image& b) {
    if (a.has_identity != b.has_identity || !bt_addr_le_eq(&a.identity, &b.identity) || a.bonds.size() != b.bonds.size()) {
        return false;
    }
    for (size_t i = 0; i < a.bonds.size(); i++) {
        const auto& x = a.bonds[i];
        const auto& y = b.bonds[i];
        if (!bt_addr_le_eq(&x.addr, &y.addr) || memcmp(x.ltk, y.ltk, 16) || x.level != y.level ||
            x.ccc.size() != y.ccc.size()) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tn_bt_settings_image image;
    std::string why;
    bool ok = tn_bt_settings_decode(data, size, image, why);
    if (image.bonds.size() > size_t(CONFIG_BT_MAX_PAIRED) || (!ok && !image.bonds.empty()) || (!ok && why.empty())) {
        abort();
    }
    for (const auto& b : image.bonds) {
        if (b.ccc.size() > TN_BT_BOND_CCC_MAX) {
            abort();
        }
    }
    std::vector<uint8_t> again = tn_bt_settings_encode(image);
    tn_bt_settings_image back;
    if (!tn_bt_settings_decode(again.data(), again.size(), back, why) || !same(image, back)) {
        abort();
    }
    return 0;
}
