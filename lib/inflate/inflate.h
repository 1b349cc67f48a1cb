// DEFLATE decompression (RFC 1951) inside a zlib (RFC 1950) or gzip
// (RFC 1952) wrapper or bare, and the two checksums those wrappers carry.
// Nothing is allocated: the caller gives the state record and the output
// buffer, and the buffer is the window too (a back-reference reads bytes
// already written). With no buffer the stream is walked and its output only
// counted, so a caller can size the buffer exactly before decompressing.
#pragma once

#include <cstddef>
#include <cstdint>

enum tn_inflate_format_t { TN_INFLATE_RAW, TN_INFLATE_ZLIB, TN_INFLATE_GZIP };

// Damaged or truncated data, headers included.
constexpr int TN_INFLATE_DATA_ERROR = -3;
// A trailer's checksum or length that does not match the output.
constexpr int TN_INFLATE_CHECKSUM_ERROR = -4;
// More output than the room given.
constexpr int TN_INFLATE_NO_ROOM = -5;

// A canonical Huffman code: how many codes there are of each length, and the
// symbols in code order.
struct tn_huffman_t {
    uint16_t count[16];
    uint16_t symbol[288];
};

struct tn_inflate_t {
    const uint8_t* in;
    size_t in_len;
    size_t in_pos;
    uint32_t bits;
    unsigned bit_count;
    bool truncated;
    uint8_t* out;
    size_t room;
    size_t made;
    tn_huffman_t lit;
    tn_huffman_t dist;
};

// Decompresses one whole stream of `format` from in[0, len) into out (room
// bytes), or with out null only counts its bytes (then at most `room`, and
// no checksum is checked). Answers the bytes made, or a negative error above.
// Input after the stream's end is ignored.
ptrdiff_t tn_inflate(tn_inflate_t* st, const uint8_t* in, size_t len, tn_inflate_format_t format, uint8_t* out,
                     size_t room);

// The running checksums, continued from a previous value (0 starts a CRC-32,
// 1 an Adler-32).
uint32_t tn_crc32(uint32_t crc, const uint8_t* data, size_t len);
uint32_t tn_adler32(uint32_t adler, const uint8_t* data, size_t len);
