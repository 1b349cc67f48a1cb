/*
 * Prefix matching over advertising data. Both sequences come from outside
 * (the air, the program), so every length byte is checked against the bytes
 * actually there: a field or prefix that claims more than is left is read
 * only as far as its buffer goes, and a prefix that runs past its buffer
 * matches nothing.
 */
#include "shared-module/_bleio/ScanEntry.h"

#include <cstring>

namespace {

// True when some AD field of data starts (after its length byte) with the n bytes of prefix.
bool field_starts_with(const uint8_t* data, size_t len, const uint8_t* prefix, size_t n) {
    size_t i = 0;
    while (i < len && data[i] != 0) {
        size_t claimed = data[i];
        size_t present = len - i - 1;
        if (claimed >= n && present >= n && memcmp(&data[i + 1], prefix, n) == 0) {
            return true;
        }
        i += 1 + claimed;
    }
    return false;
}

}  // namespace

bool bleio_scanentry_data_matches(const uint8_t* data, size_t len, const uint8_t* prefixes, size_t prefix_length,
                                  bool any) {
    if (prefix_length == 0) {
        return true;
    }
    if (len == 0) {
        return false;
    }
    size_t i = 0;
    while (i < prefix_length) {
        size_t n = prefixes[i];
        bool whole = n <= prefix_length - i - 1;
        bool found = whole && field_starts_with(data, len, &prefixes[i + 1], n);
        if (found == any) {
            return any;
        }
        i += 1 + n;
    }
    return !any;
}
