// The DEFLATE decoder. Codes are decoded one bit at a time against the
// counts of each code length (the canonical order makes the codes of one
// length consecutive), so a code needs no lookup table beyond its symbols.
// Every read is checked against the input's end and every length, distance
// and code table against what the format allows: damaged input ends in an
// error, never in a read or write outside the buffers.
#include <cstring>

#include "lib/inflate/inflate.h"

namespace {

constexpr int OK = 0;
constexpr unsigned MAX_BITS = 15;
constexpr size_t LIT_CODES = 288;
constexpr size_t DIST_CODES = 32;
constexpr unsigned END_OF_BLOCK = 256;

constexpr uint16_t length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t dist_base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t dist_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block lists its code-length code's lengths.
constexpr uint8_t code_length_order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The next n bits (n <= 16), least significant first. Past the input's end
// the stream is marked truncated and zeros are read; callers check the mark
// before they act on what they read.
unsigned take(tn_inflate_t* st, unsigned n) {
    while (st->bit_count < n) {
        if (st->in_pos == st->in_len) {
            st->truncated = true;
            return 0;
        }
        st->bits |= static_cast<uint32_t>(st->in[st->in_pos++]) << st->bit_count;
        st->bit_count += 8;
    }
    unsigned v = st->bits & ((1u << n) - 1);
    st->bits >>= n;
    st->bit_count -= n;
    return v;
}

// One symbol of the code, or a negative error for a bit string that is no code.
int decode(tn_inflate_t* st, const tn_huffman_t* h) {
    int code = 0;
    int first = 0;
    int index = 0;
    for (unsigned len = 1; len <= MAX_BITS; len++) {
        code |= static_cast<int>(take(st, 1));
        int count = h->count[len];
        if (code - first < count) {
            return st->truncated ? TN_INFLATE_DATA_ERROR : h->symbol[index + code - first];
        }
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return TN_INFLATE_DATA_ERROR;
}

// Builds the code of n symbols with these lengths (0: unused). Answers how
// many codes of the longest length are missing (0 for a complete code), or
// an error for an over-subscribed one.
int build(tn_huffman_t* h, const uint8_t* lengths, size_t n) {
    memset(h->count, 0, sizeof h->count);
    for (size_t i = 0; i < n; i++) {
        h->count[lengths[i]]++;
    }
    h->count[0] = 0;
    int left = 1;
    uint16_t offset[MAX_BITS + 1] = {};
    for (unsigned len = 1; len <= MAX_BITS; len++) {
        left = (left << 1) - h->count[len];
        if (left < 0) {
            return TN_INFLATE_DATA_ERROR;
        }
        if (len < MAX_BITS) {
            offset[len + 1] = static_cast<uint16_t>(offset[len] + h->count[len]);
        }
    }
    for (size_t i = 0; i < n; i++) {
        if (lengths[i] != 0) {
            h->symbol[offset[lengths[i]]++] = static_cast<uint16_t>(i);
        }
    }
    return left;
}

// A literal/length or distance code: complete, or else at most one code and
// of one bit (a block that uses one distance, or none).
int build_symbol_code(tn_huffman_t* h, const uint8_t* lengths, size_t n) {
    int left = build(h, lengths, n);
    if (left <= 0) {
        return left;
    }
    unsigned codes = 0;
    for (unsigned len = 1; len <= MAX_BITS; len++) {
        codes += h->count[len];
    }
    return codes == h->count[1] && codes <= 1 ? OK : TN_INFLATE_DATA_ERROR;
}

int put(tn_inflate_t* st, uint8_t byte) {
    if (st->made == st->room) {
        return TN_INFLATE_NO_ROOM;
    }
    if (st->out != nullptr) {
        st->out[st->made] = byte;
    }
    st->made++;
    return OK;
}

// A back-reference, copied byte by byte: it may overlap the bytes it makes.
int copy(tn_inflate_t* st, size_t len, size_t dist) {
    if (dist > st->made) {
        return TN_INFLATE_DATA_ERROR;
    }
    if (st->room - st->made < len) {
        return TN_INFLATE_NO_ROOM;
    }
    if (st->out != nullptr) {
        uint8_t* to = st->out + st->made;
        const uint8_t* from = to - dist;
        for (size_t i = 0; i < len; i++) {
            to[i] = from[i];
        }
    }
    st->made += len;
    return OK;
}

// The length/distance pair that follows length symbol `sym`, then its copy.
int back_reference(tn_inflate_t* st, unsigned sym) {
    if (sym >= 29) {
        return TN_INFLATE_DATA_ERROR;
    }
    size_t len = length_base[sym] + take(st, length_extra[sym]);
    int d = decode(st, &st->dist);
    if (d < 0 || d >= 30) {
        return TN_INFLATE_DATA_ERROR;
    }
    size_t dist = dist_base[d] + take(st, dist_extra[d]);
    return st->truncated ? TN_INFLATE_DATA_ERROR : copy(st, len, dist);
}

// A compressed block's symbols, up to its end-of-block code.
int codes(tn_inflate_t* st) {
    for (;;) {
        int sym = decode(st, &st->lit);
        if (sym < 0) {
            return sym;
        }
        if (sym == END_OF_BLOCK) {
            return OK;
        }
        int status = sym < 256 ? put(st, static_cast<uint8_t>(sym)) : back_reference(st, sym - 257);
        if (status < 0) {
            return status;
        }
    }
}

// The input left from the current byte on, or null when fewer than n bytes remain.
const uint8_t* bytes(tn_inflate_t* st, size_t n) {
    return st->in_len - st->in_pos < n ? nullptr : st->in + st->in_pos;
}

unsigned le16(const uint8_t* p) {
    return p[0] | (p[1] << 8);
}

uint32_t le32(const uint8_t* p) {
    return le16(p) | (static_cast<uint32_t>(le16(p + 2)) << 16);
}

// Drops the bits left in the current byte: stored data and trailers start on a byte.
void align(tn_inflate_t* st) {
    st->bits = 0;
    st->bit_count = 0;
}

int stored(tn_inflate_t* st) {
    align(st);
    const uint8_t* head = bytes(st, 4);
    if (head == nullptr || le16(head) != (~le16(head + 2) & 0xffff)) {
        return TN_INFLATE_DATA_ERROR;
    }
    size_t len = le16(head);
    st->in_pos += 4;
    const uint8_t* data = bytes(st, len);
    if (data == nullptr) {
        return TN_INFLATE_DATA_ERROR;
    }
    if (st->room - st->made < len) {
        return TN_INFLATE_NO_ROOM;
    }
    if (st->out != nullptr) {
        memcpy(st->out + st->made, data, len);
    }
    st->in_pos += len;
    st->made += len;
    return OK;
}

int build_block_codes(tn_inflate_t* st, const uint8_t* lengths, size_t lit_count, size_t dist_count) {
    if (lengths[END_OF_BLOCK] == 0 || build_symbol_code(&st->lit, lengths, lit_count) < 0) {
        return TN_INFLATE_DATA_ERROR;
    }
    return build_symbol_code(&st->dist, lengths + lit_count, dist_count) < 0 ? TN_INFLATE_DATA_ERROR : codes(st);
}

int fixed(tn_inflate_t* st) {
    uint8_t lengths[LIT_CODES + DIST_CODES];
    memset(lengths, 8, 144);
    memset(lengths + 144, 9, 112);
    memset(lengths + 256, 7, 24);
    memset(lengths + 280, 8, 8);
    memset(lengths + LIT_CODES, 5, DIST_CODES);
    return build_block_codes(st, lengths, LIT_CODES, DIST_CODES);
}

// The literal/length and distance code lengths, run-length coded with the
// code-length code (built in st->lit, which they then replace).
int read_lengths(tn_inflate_t* st, uint8_t* lengths, size_t total) {
    for (size_t i = 0; i < total;) {
        int sym = decode(st, &st->lit);
        if (sym < 0) {
            return sym;
        }
        if (sym < 16) {
            lengths[i++] = static_cast<uint8_t>(sym);
            continue;
        }
        if (sym == 16 && i == 0) {
            return TN_INFLATE_DATA_ERROR;
        }
        uint8_t value = sym == 16 ? lengths[i - 1] : 0;
        size_t repeat = sym == 16 ? 3 + take(st, 2) : sym == 17 ? 3 + take(st, 3) : 11 + take(st, 7);
        if (st->truncated || total - i < repeat) {
            return TN_INFLATE_DATA_ERROR;
        }
        memset(lengths + i, value, repeat);
        i += repeat;
    }
    return OK;
}

int dynamic(tn_inflate_t* st) {
    size_t lit_count = take(st, 5) + 257;
    size_t dist_count = take(st, 5) + 1;
    size_t length_codes = take(st, 4) + 4;
    if (lit_count > 286 || dist_count > 30) {
        return TN_INFLATE_DATA_ERROR;
    }
    uint8_t lengths[LIT_CODES + DIST_CODES] = {};
    for (size_t i = 0; i < length_codes; i++) {
        lengths[code_length_order[i]] = static_cast<uint8_t>(take(st, 3));
    }
    // The code-length code must be complete.
    if (st->truncated || build(&st->lit, lengths, 19) != 0) {
        return TN_INFLATE_DATA_ERROR;
    }
    int status = read_lengths(st, lengths, lit_count + dist_count);
    return status < 0 ? status : build_block_codes(st, lengths, lit_count, dist_count);
}

int deflate_blocks(tn_inflate_t* st) {
    for (;;) {
        unsigned last = take(st, 1);
        unsigned type = take(st, 2);
        if (st->truncated) {
            return TN_INFLATE_DATA_ERROR;
        }
        int status = type == 0 ? stored(st) : type == 1 ? fixed(st) : type == 2 ? dynamic(st) : TN_INFLATE_DATA_ERROR;
        if (status < 0 || last) {
            align(st);
            return status;
        }
    }
}

int zlib_header(tn_inflate_t* st) {
    const uint8_t* h = bytes(st, 2);
    // Method 8 (deflate) with a window of at most 32 KB, the check multiple,
    // and no preset dictionary (none can be given).
    if (h == nullptr || (h[0] & 0x0f) != 8 || (h[0] >> 4) > 7 || ((h[0] << 8) | h[1]) % 31 != 0 || (h[1] & 0x20)) {
        return TN_INFLATE_DATA_ERROR;
    }
    st->in_pos += 2;
    return OK;
}

int zlib_trailer(tn_inflate_t* st) {
    const uint8_t* t = bytes(st, 4);
    if (t == nullptr) {
        return TN_INFLATE_DATA_ERROR;
    }
    uint32_t want = (static_cast<uint32_t>(t[0]) << 24) | (t[1] << 16) | (t[2] << 8) | t[3];
    bool bad = st->out != nullptr && tn_adler32(1, st->out, st->made) != want;
    return bad ? TN_INFLATE_CHECKSUM_ERROR : OK;
}

constexpr uint8_t GZIP_HCRC = 2;
constexpr uint8_t GZIP_EXTRA = 4;
constexpr uint8_t GZIP_NAME = 8;
constexpr uint8_t GZIP_COMMENT = 16;
constexpr uint8_t GZIP_RESERVED = 0xe0;

// Skips n bytes, or a zero-ended string when n is SIZE_MAX.
int skip(tn_inflate_t* st, size_t n) {
    if (n == SIZE_MAX) {
        const void* end = memchr(st->in + st->in_pos, 0, st->in_len - st->in_pos);
        if (end == nullptr) {
            return TN_INFLATE_DATA_ERROR;
        }
        n = static_cast<size_t>(static_cast<const uint8_t*>(end) - (st->in + st->in_pos)) + 1;
    }
    if (bytes(st, n) == nullptr) {
        return TN_INFLATE_DATA_ERROR;
    }
    st->in_pos += n;
    return OK;
}

int gzip_header(tn_inflate_t* st) {
    const uint8_t* h = bytes(st, 10);
    if (h == nullptr || h[0] != 0x1f || h[1] != 0x8b || h[2] != 8 || (h[3] & GZIP_RESERVED)) {
        return TN_INFLATE_DATA_ERROR;
    }
    uint8_t flags = h[3];
    st->in_pos += 10;
    const uint8_t* x = bytes(st, 2);
    if ((flags & GZIP_EXTRA) && (x == nullptr || skip(st, 2 + le16(x)) < 0)) {
        return TN_INFLATE_DATA_ERROR;
    }
    if (((flags & GZIP_NAME) && skip(st, SIZE_MAX) < 0) || ((flags & GZIP_COMMENT) && skip(st, SIZE_MAX) < 0)) {
        return TN_INFLATE_DATA_ERROR;
    }
    if (!(flags & GZIP_HCRC)) {
        return OK;
    }
    const uint8_t* crc = bytes(st, 2);
    if (crc == nullptr || le16(crc) != (tn_crc32(0, st->in, st->in_pos) & 0xffff)) {
        return TN_INFLATE_DATA_ERROR;
    }
    st->in_pos += 2;
    return OK;
}

int gzip_trailer(tn_inflate_t* st) {
    const uint8_t* t = bytes(st, 8);
    if (t == nullptr) {
        return TN_INFLATE_DATA_ERROR;
    }
    bool bad_crc = st->out != nullptr && tn_crc32(0, st->out, st->made) != le32(t);
    return bad_crc || le32(t + 4) != static_cast<uint32_t>(st->made) ? TN_INFLATE_CHECKSUM_ERROR : OK;
}

int no_wrapper(tn_inflate_t*) {
    return OK;
}

struct wrapper_t {
    int (*header)(tn_inflate_t*);
    int (*trailer)(tn_inflate_t*);
};

constexpr wrapper_t wrappers[] = {
    {no_wrapper, no_wrapper},
    {zlib_header, zlib_trailer},
    {gzip_header, gzip_trailer},
};

}  // namespace

ptrdiff_t tn_inflate(tn_inflate_t* st, const uint8_t* in, size_t len, tn_inflate_format_t format, uint8_t* out,
                     size_t room) {
    memset(st, 0, sizeof *st);
    st->in = in;
    st->in_len = len;
    st->out = out;
    st->room = room < PTRDIFF_MAX ? room : PTRDIFF_MAX;
    const wrapper_t& w = wrappers[format];
    int status = w.header(st);
    if (status == OK) {
        status = deflate_blocks(st);
    }
    if (status == OK) {
        status = w.trailer(st);
    }
    return status < 0 ? status : static_cast<ptrdiff_t>(st->made);
}
