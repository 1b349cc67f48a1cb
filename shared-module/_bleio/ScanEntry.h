// One received advertisement, and the prefix filter that scans and
// ScanEntry.matches share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ports/zephyr-tn/common-hal/_bleio/bleio.h"

struct bleio_scanentry_obj_t {
    qx_obj_base_t base;
    bool connectable;
    bool scan_response;
    int8_t rssi;
    qx_obj_t address;  // an Address
    qx_obj_t data;     // bytes
    uint64_t time_received;
};

// prefixes: entries of a length byte n and n bytes. any: one prefix found in
// any field is enough; else every prefix must be found. Reads only inside
// data and prefixes, whatever their length bytes claim.
bool bleio_scanentry_data_matches(const uint8_t* data, size_t len, const uint8_t* prefixes, size_t prefix_length,
                                  bool any);
