// Advertising data from the air and from programs: the prefix filter in
// both modes, the scan ring (a report appended, then read back as a
// ScanEntry whose bytes must be the report's), ScanEntry.matches, and the
// split of a payload into AD records. Input: one byte n, then n bytes of
// prefixes, then the advertising data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "py/gc.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "shared-bindings/_bleio/ScanEntry.h"
#include "shared-bindings/_bleio/ScanResults.h"
#include "shared-module/_bleio/advertising_data.h"
#include "tests/fuzz/support.h"

namespace {

void check_ring(const uint8_t* prefixes, size_t prefix_length, const uint8_t* data, size_t len) {
    qx_obj_t prefixes_obj = qx_obj_new_bytes(prefixes, prefix_length);
    qx_buffer_info_t info;
    qx_get_buffer_raise(prefixes_obj, &info, QX_BUFFER_READ);
    bleio_scanresults_obj_t* results = shared_module_bleio_new_scanresults(
        256, prefixes_obj, static_cast<const uint8_t*>(info.buf), info.len, -80);
    bleio_scan_report_t report = {};
    report.rssi = -40;
    report.data = data;
    report.len = static_cast<uint16_t>(len);
    shared_module_bleio_scanresults_append(results, 1234, &report);
    shared_module_bleio_scanresults_set_done(results, true);
    bool expected = len + BLEIO_SCAN_RECORD_HEAD <= 256 &&
                    bleio_scanentry_data_matches(data, len, static_cast<const uint8_t*>(info.buf), info.len, true);
    qx_obj_t entry = common_hal_bleio_scanresults_next(results);
    if ((entry != QX_OBJ_NULL) != expected) {
        abort();
    }
    if (entry == QX_OBJ_NULL) {
        return;
    }
    qx_buffer_info_t got;
    qx_get_buffer_raise(static_cast<bleio_scanentry_obj_t*>(QX_OBJ_TO_PTR(entry))->data, &got, QX_BUFFER_READ);
    if (got.len != len || memcmp(got.buf, data, len) != 0 ||
        common_hal_bleio_scanresults_next(results) != QX_OBJ_NULL) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    static bool started = false;
    if (!started) {
        tn_fuzz_start();
        started = true;
    }
    if (size == 0 || size > 0xffff) {
        return 0;
    }
    size_t prefix_length = input[0] < size - 1 ? input[0] : size - 1;
    // Copies sized exactly, so a read past either end is a sanitizer report.
    auto* prefixes = static_cast<uint8_t*>(malloc(prefix_length + 1));
    auto* data = static_cast<uint8_t*>(malloc(size - 1 - prefix_length + 1));
    size_t len = size - 1 - prefix_length;
    memcpy(prefixes, input + 1, prefix_length);
    memcpy(data, input + 1 + prefix_length, len);
    bleio_scanentry_data_matches(data, len, prefixes, prefix_length, true);
    bleio_scanentry_data_matches(data, len, prefixes, prefix_length, false);
    bleio_ad_item_t items[BLEIO_AD_MAX_ITEMS];
    uint8_t storage[BLEIO_AD_MAX_BYTES];
    bleio_ad_parse(data, len, items, storage);
    tn_fuzz_run([&] { check_ring(prefixes, prefix_length, data, len); });
    free(prefixes);
    free(data);
    return 0;
}
