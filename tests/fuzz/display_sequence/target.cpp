// Display command sequences (init, and later start/stop/refresh) as a
// program hands them over: the record reader over any bytes, in both length
// forms (the flags byte's low bits, or a separate length byte). Every record
// must lie inside the input, the walk must move forward, and a sequence the
// reader calls whole must be rebuilt byte for byte from its records.
#include <cstdlib>
#include <vector>

#include "shared-module/displayio/bus_core.h"

namespace {

void walk(const uint8_t* data, size_t size, bool two_byte_length) {
    std::vector<uint8_t> rebuilt;
    size_t offset = 0;
    size_t start = 0;
    displayio_sequence_record_t r;
    displayio_sequence_result_t result;
    while ((result = displayio_sequence_next(data, size, &offset, two_byte_length, &r)) == SEQUENCE_RECORD) {
        if (offset <= start || offset > size || r.data < data || r.data + r.length > data + size) {
            abort();
        }
        uint8_t flags = data[start + 1];
        if (r.has_delay != ((flags & 0x80) != 0) || (!two_byte_length && (flags & 0x7F) != r.length)) {
            abort();
        }
        rebuilt.push_back(r.command);
        rebuilt.push_back(flags);
        if (two_byte_length) {
            rebuilt.push_back(r.length);
        }
        rebuilt.insert(rebuilt.end(), r.data, r.data + r.length);
        if (r.has_delay) {
            rebuilt.push_back(data[offset - 1]);
        }
        start = offset;
    }
    bool whole = displayio_sequence_is_whole(data, size, two_byte_length);
    if (whole != (result == SEQUENCE_END)) {
        abort();
    }
    if (whole && rebuilt != std::vector<uint8_t>(data, data + size)) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    walk(data, size, false);
    walk(data, size, true);
    return 0;
}
