// The results of one scan: a byte ring of packed records that the host's
// receive callback fills and the iterator drains.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "ports/zephyr-tn/common-hal/_bleio/bleio.h"
#include "py/ringbuf.h"

struct bleio_scanresults_obj_t {
    qx_obj_base_t base;
    ringbuf_t buf;
    qx_obj_t prefixes_obj;  // keeps the filter's buffer alive
    const uint8_t* prefixes;
    size_t prefix_length;
    int8_t minimum_rssi;
    std::atomic<bool> done;
};

// One report as the host gives it: address in _bleio's numbering.
struct bleio_scan_report_t {
    bool connectable;
    bool scan_response;
    int8_t rssi;
    uint8_t address_type;
    uint8_t address[BLEIO_ADDRESS_BYTES];
    const uint8_t* data;
    uint16_t len;
};

// Flags, time, RSSI, address, type, data length: the record's head.
constexpr size_t BLEIO_SCAN_RECORD_HEAD = 1 + 8 + 1 + BLEIO_ADDRESS_BYTES + 1 + 2;
static_assert(BLEIO_SCAN_RECORD_HEAD == 19);

bleio_scanresults_obj_t* shared_module_bleio_new_scanresults(size_t buffer_size, qx_obj_t prefixes_obj,
                                                             const uint8_t* prefixes, size_t prefix_length,
                                                             int8_t minimum_rssi);
// From the host's receive context: drops what is too weak, does not match or does not fit.
void shared_module_bleio_scanresults_append(bleio_scanresults_obj_t* self, uint64_t ticks_ms,
                                            const bleio_scan_report_t* report);
bool shared_module_bleio_scanresults_get_done(const bleio_scanresults_obj_t* self);
void shared_module_bleio_scanresults_set_done(bleio_scanresults_obj_t* self, bool done);
// The next ScanEntry, or null when the scan is over (done and drained) or interrupted.
qx_obj_t common_hal_bleio_scanresults_next(bleio_scanresults_obj_t* self);
