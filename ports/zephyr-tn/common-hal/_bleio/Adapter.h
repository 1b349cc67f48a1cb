// The adapter's record on this port: one static object.
#pragma once

#include "ports/zephyr-tn/common-hal/_bleio/bleio.h"

struct bleio_adapter_obj_t {
    qx_obj_base_t base;
    qx_obj_t scan_results;      // the active ScanResults, or None
    qx_obj_t connection_objs;   // cached tuple of Connections, or null
    bleio_address_obj_t address;  // refreshed by every address read
};
