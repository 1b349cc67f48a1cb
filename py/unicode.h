/*
 * UTF-8 helpers. The walkers trust their input (str data is checked once, when
 * the str is made); only unicode_encoding_check validates.
 */
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint32_t unichar;

unichar utf8_get_char(const uint8_t* s);
const uint8_t* utf8_next_char(const uint8_t* s);
size_t utf8_charlen(const uint8_t* str, size_t len);

inline bool utf8_is_continuation(uint8_t b) {
    return (b & 0xc0) == 0x80;
}

// Encoding 0 is UTF-8 (well-formed lead and continuation bytes, no cut-off
// character); any other encoding allows only bytes below 0x80.
bool unicode_encoding_check(int encoding, const uint8_t* str, size_t len);
