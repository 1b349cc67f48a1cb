// CRC-32 (the reflected 0xEDB88320 polynomial, inverted before and after) by
// a table built at compile time, and Adler-32.
#include <array>

#include "lib/inflate/inflate.h"

namespace {

constexpr std::array<uint32_t, 256> crc_table = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++) {
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        }
        table[n] = c;
    }
    return table;
}();

constexpr uint32_t ADLER_BASE = 65521;
// The most bytes whose sums cannot overflow 32 bits before they are reduced.
constexpr size_t ADLER_RUN = 5552;

}  // namespace

uint32_t tn_crc32(uint32_t crc, const uint8_t* data, size_t len) {
    crc = ~crc;
    for (size_t i = 0; i < len; i++) {
        crc = crc_table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    }
    return ~crc;
}

uint32_t tn_adler32(uint32_t adler, const uint8_t* data, size_t len) {
    uint32_t a = adler & 0xffff;
    uint32_t b = adler >> 16;
    while (len > 0) {
        size_t run = len < ADLER_RUN ? len : ADLER_RUN;
        len -= run;
        for (size_t i = 0; i < run; i++) {
            a += *data++;
            b += a;
        }
        a %= ADLER_BASE;
        b %= ADLER_BASE;
    }
    return (b << 16) | a;
}
