/*
 * PNG files of 8-bit RGB rows, written without compression: their readers
 * are people and tests, and stored deflate blocks need no library.
 */
#include "sim/host/png_file.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// The register is inverted on entry and exit, so passing an earlier result as `crc` continues that
// sum, and empty input returns `crc` unchanged.
uint32_t crc32(const uint8_t* data, size_t len, uint32_t crc = 0) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < len; ++i) {
        crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    }
    return ~crc;
}

// Reducing after each byte keeps both sums below 65521, so `b` fits the upper 16 bits; empty input
// gives 1.
uint32_t adler32(const std::vector<uint8_t>& data) {
    uint32_t a = 1;
    uint32_t b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// High byte first, the order PNG fields and the zlib checksum need.
void put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out->push_back(static_cast<uint8_t>(v >> shift));
    }
}

void chunk(std::vector<uint8_t>* png, const char* type, const std::vector<uint8_t>& body) {
    put32(png, static_cast<uint32_t>(body.size()));
    // An index, not a pointer, because the inserts may reallocate. The CRC runs from here,
    // covering type and body but not the length.
    size_t start = png->size();
    png->insert(png->end(), type, type + 4);
    png->insert(png->end(), body.begin(), body.end());
    put32(png, crc32(png->data() + start, png->size() - start));
}

// A zlib stream of stored deflate blocks.
std::vector<uint8_t> stored_zlib(const std::vector<uint8_t>& raw) {
    // As a 16-bit number the two header bytes must divide by 31: 0x7801 is 30721, or 31 * 991.
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t at = 0;
    // The body runs once even for empty input, since a stream needs a final block.
    do {
        // A stored block's length has 16 bits: 70000 bytes become blocks of 65535 and 4465.
        size_t n = std::min<size_t>(raw.size() - at, 65535);
        bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        // The length is repeated inverted, low byte first like the length itself.
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
        at += n;
    } while (at < raw.size());
    put32(&z, adler32(raw));
    return z;
}

}  // namespace

// `rgb` must hold at least width * height * 3 bytes; the row copies rely on it.
bool tn_png_write(const std::string& path, uint16_t width, uint16_t height, const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> raw;
    size_t row = size_t{width} * 3;
    for (size_t y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        raw.insert(raw.end(), rgb.begin() + static_cast<long>(y * row), rgb.begin() + static_cast<long>((y + 1) * row));
    }
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    put32(&header, width);
    put32(&header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no interlace
    chunk(&png, "IHDR", header);
    chunk(&png, "IDAT", stored_zlib(raw));
    chunk(&png, "IEND", {});
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
    // Closing flushes buffered bytes and can fail too, so it comes first and runs even after a
    // short write.
    return fclose(f) == 0 && ok;
}

uint8_t tn_png_widen(uint32_t value, int bits) {
    // For 5 bits, 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132. `value` must fit in
    // `bits`.
    uint32_t v = value << (8 - bits);
    return static_cast<uint8_t>(v | (v >> bits));
}
