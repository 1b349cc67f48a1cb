// The host's settings file: the identity and the bonds (with the
// subscriptions of bonded peers), as the host writes them and reads them
// back. The file is "TNBT", a version byte, then records of
// {type, length (16 bits, LE), payload, CRC-32 of the three (LE)}:
//   1 identity: address type, 6 address bytes
//   2 bond: address type, 6 address bytes, 16 key bytes, security level,
//           CCC count n (at most TN_BT_BOND_CCC_MAX), n x {handle, value} (LE)
// A file that does not read back whole keeps nothing of its bonds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/rtos/bluetooth/link.h"

struct tn_bt_settings_bond {
    bt_addr_le_t addr;
    uint8_t ltk[16];
    uint8_t level;
    std::vector<tn_bt_ccc_record> ccc;
};

struct tn_bt_settings_image {
    bool has_identity = false;
    bt_addr_le_t identity{};
    std::vector<tn_bt_settings_bond> bonds;
};

std::vector<uint8_t> tn_bt_settings_encode(const tn_bt_settings_image& image);
// Reads `data` into `image`. On a fault (which `why` names) the bonds are
// dropped and a whole identity record read before the fault is kept.
bool tn_bt_settings_decode(const uint8_t* data, size_t len, tn_bt_settings_image& image, std::string& why);
