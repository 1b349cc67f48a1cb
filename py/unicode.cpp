/*
 * UTF-8 walking and the well-formedness check behind str construction. The
 * check counts continuation bytes after each lead byte; it does not reject
 * overlong forms or surrogates, which a str may hold and prints escaped.
 */
#include "py/unicode.h"

#include <cstring>

namespace {

// Continuation bytes that follow a lead byte, or -1 for a byte that cannot lead.
int continuation_count(uint8_t lead) {
    if (lead < 0x80) {
        return 0;
    }
    if (lead < 0xc0) {
        return -1;
    }
    if (lead < 0xe0) {
        return 1;
    }
    if (lead < 0xf0) {
        return 2;
    }
    return lead < 0xf8 ? 3 : -1;
}

// Whether the four bytes at p are all ASCII (most text is: such words are counted whole).
bool ascii_word(const uint8_t* p) {
    uint32_t w;
    memcpy(&w, p, sizeof w);
    return (w & 0x80808080u) == 0;
}

}  // namespace

unichar utf8_get_char(const uint8_t* s) {
    uint8_t lead = *s;
    int n = continuation_count(lead);
    if (n <= 0) {
        return lead;
    }
    unichar c = lead & (0x3fu >> n);
    for (int i = 1; i <= n && utf8_is_continuation(s[i]); ++i) {
        c = (c << 6) | (s[i] & 0x3fu);
    }
    return c;
}

const uint8_t* utf8_next_char(const uint8_t* s) {
    ++s;
    while (utf8_is_continuation(*s)) {
        ++s;
    }
    return s;
}

size_t utf8_charlen(const uint8_t* str, size_t len) {
    size_t n = 0;
    size_t i = 0;
    for (; i + 4 <= len && ascii_word(str + i); i += 4) {
        n += 4;
    }
    for (; i < len; ++i) {
        n += utf8_is_continuation(str[i]) ? 0 : 1;
    }
    return n;
}

bool unicode_encoding_check(int encoding, const uint8_t* str, size_t len) {
    size_t i = 0;
    while (i < len) {
        if (i + 4 <= len && ascii_word(str + i)) {
            i += 4;  // ASCII is valid in either encoding
            continue;
        }
        int n = encoding == 0 ? continuation_count(str[i]) : (str[i] < 0x80 ? 0 : -1);
        if (n < 0 || len - i - 1 < static_cast<size_t>(n)) {
            return false;
        }
        for (int k = 1; k <= n; ++k) {
            if (!utf8_is_continuation(str[i + k])) {
                return false;
            }
        }
        i += 1 + n;
    }
    return true;
}
