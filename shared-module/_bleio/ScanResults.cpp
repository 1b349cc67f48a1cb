/*
 * The scan ring. A record is written whole or not at all, inside a critical
 * section, so the iterator never sees half a record: the head is 19 bytes
 * (flags, 64-bit receive time, RSSI, address, address type, 16-bit data
 * length, all little-endian) and the data follows.
 */
#include "shared-module/_bleio/ScanResults.h"

#include <cstring>

#include "py/objstr.h"
#include "shared/runtime/interrupt_char.h"
#include "shared-bindings/_bleio/ScanEntry.h"
#include "shared-bindings/_bleio/ScanResults.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "shared-module/_bleio/ScanEntry.h"

namespace {

// Passes advertisements from the scanner to a Python iterator through a byte ring. Append filters
// a report, packs its head and adds head and data; next waits for a record, unpacks it and builds
// a ScanEntry with its Address. The ring is touched with interrupts disabled wherever bytes are
// moved, so the two sides may interleave. The done flag ends the waiting, but records already in
// the ring are still delivered.
enum : uint8_t {
    record_connectable = 0x01,
    record_scan_response = 0x02,
};

// Writes the low n bytes of value, lowest first: 0x0123 with n = 2 becomes 0x23, 0x01.
void put_le(uint8_t* out, uint64_t value, size_t n) {
    for (size_t i = 0; i < n; i++) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint64_t get_le(const uint8_t* in, size_t n) {
    uint64_t value = 0;
    for (size_t i = 0; i < n; i++) {
        // The byte is widened before the shift, since shifts of up to 56 bits would not fit in an
        // int.
        value |= static_cast<uint64_t>(in[i]) << (8 * i);
    }
    return value;
}

// The offsets here are repeated in entry_from_head and in the length read of
// common_hal_bleio_scanresults_next, so a change to the layout must be made in all three.
void pack_head(uint8_t* head, uint64_t ticks_ms, const bleio_scan_report_t* report) {
    head[0] = static_cast<uint8_t>((report->connectable ? record_connectable : 0) |
                                   (report->scan_response ? record_scan_response : 0));
    put_le(&head[1], ticks_ms, 8);
    // The signed value travels as a raw byte: -60 is stored as 196 and cast back to -60 on
    // reading.
    head[9] = static_cast<uint8_t>(report->rssi);
    memcpy(&head[10], report->address, BLEIO_ADDRESS_BYTES);
    head[16] = report->address_type;
    put_le(&head[17], report->len, 2);
}

qx_obj_t entry_from_head(const uint8_t* head, qx_obj_t data) {
    auto* address = qx_obj_malloc<bleio_address_obj_t>(&bleio_address_type);
    common_hal_bleio_address_construct(address, &head[10], head[16]);
    auto* entry = qx_obj_malloc<bleio_scanentry_obj_t>(&bleio_scanentry_type);
    entry->connectable = (head[0] & record_connectable) != 0;
    entry->scan_response = (head[0] & record_scan_response) != 0;
    entry->rssi = static_cast<int8_t>(head[9]);
    entry->address = address;
    entry->data = data;
    entry->time_received = get_le(&head[1], 8);
    return entry;
}

}  // namespace

bleio_scanresults_obj_t* shared_module_bleio_new_scanresults(size_t buffer_size, qx_obj_t prefixes_obj,
                                                             const uint8_t* prefixes, size_t prefix_length,
                                                             int8_t minimum_rssi) {
    auto* self = qx_obj_malloc<bleio_scanresults_obj_t>(&bleio_scanresults_type);
    ringbuf_alloc(&self->buf, buffer_size);
    self->prefixes_obj = prefixes_obj;
    // Only the pointer is kept, so the prefix bytes must stay in place for as long as reports are
    // appended.
    self->prefixes = prefixes;
    self->prefix_length = prefix_length;
    self->minimum_rssi = minimum_rssi;
    self->done = false;
    return self;
}

void shared_module_bleio_scanresults_append(bleio_scanresults_obj_t* self, uint64_t ticks_ms,
                                            const bleio_scan_report_t* report) {
    // Filtering before the critical section keeps that section short. A report exactly at the
    // minimum RSSI is kept, and an empty prefix list matches everything.
    if (report->rssi < self->minimum_rssi ||
        !bleio_scanentry_data_matches(report->data, report->len, self->prefixes, self->prefix_length, true)) {
        return;
    }
    uint8_t head[BLEIO_SCAN_RECORD_HEAD];
    pack_head(head, ticks_ms, report);
    common_hal_mcu_disable_interrupts();
    // Room is needed for the head and the data together: 31 data bytes need 50 free. A report that
    // does not fit is dropped, and the older records stay.
    if (ringbuf_num_empty(&self->buf) >= sizeof(head) + report->len) {
        ringbuf_put_n(&self->buf, head, sizeof(head));
        ringbuf_put_n(&self->buf, report->data, report->len);
    }
    common_hal_mcu_enable_interrupts();
}

bool shared_module_bleio_scanresults_get_done(const bleio_scanresults_obj_t* self) {
    return self->done;
}

void shared_module_bleio_scanresults_set_done(bleio_scanresults_obj_t* self, bool done) {
    self->done = done;
}

qx_obj_t common_hal_bleio_scanresults_next(bleio_scanresults_obj_t* self) {
    // An empty ring ends the iteration only once done is set; until then each pass runs
    // bleio_wait_step, and a true result gives up at once.
    while (ringbuf_num_filled(&self->buf) == 0 && !self->done) {
        if (bleio_wait_step()) {
            return QX_OBJ_NULL;
        }
    }
    // The ring is tested again because the loop also ends when done is set with nothing left. A
    // pending interrupt ends the iteration even if records remain.
    if (ringbuf_num_filled(&self->buf) == 0 || qx_hal_is_interrupted()) {
        return QX_OBJ_NULL;
    }
    uint8_t head[BLEIO_SCAN_RECORD_HEAD];
    common_hal_mcu_disable_interrupts();
    ringbuf_get_n(&self->buf, head, sizeof(head));
    size_t len = static_cast<size_t>(get_le(&head[17], 2));
    // The bytes object is made outside the critical section: allocation may collect.
    common_hal_mcu_enable_interrupts();
    qx_obj_t data = qx_obj_new_bytes_of_zeros(len);
    qx_buffer_info_t info;
    qx_get_buffer_raise(data, &info, QX_BUFFER_READ);
    common_hal_mcu_disable_interrupts();
    // The data is still at the front of the ring although interrupts were enabled in between,
    // because an append only adds behind it. This holds as long as nothing else reads from the
    // ring between the two sections.
    ringbuf_get_n(&self->buf, static_cast<uint8_t*>(info.buf), len);
    common_hal_mcu_enable_interrupts();
    return entry_from_head(head, data);
}
