/*
 * The DEFLATE decoder against the host's zlib: streams made by every level,
 * strategy, window size and wrapper, with flushes that end blocks early,
 * must decode to the same bytes; damaged streams (truncated, bit-flipped,
 * hand-made bad blocks) must be refused exactly when zlib refuses them, and
 * decode to zlib's bytes when it accepts them. The sanitizer build runs these
 * too, so any read or write outside the buffers fails here.
 */
#include "lib/inflate/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Options {
    int level = Z_DEFAULT_COMPRESSION;
    int wbits = 15;  // zlib's convention: negative raw, +16 gzip
    int strategy = Z_DEFAULT_STRATEGY;
    int mem_level = 8;
    std::vector<size_t> flushes{};  // a full flush after each of these offsets
};

Bytes compress(const Bytes& data, const Options& o) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, o.level, Z_DEFLATED, o.wbits, o.mem_level, o.strategy), Z_OK);
    Bytes out(deflateBound(&z, data.size()) + 64 * (o.flushes.size() + 1));
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    size_t at = 0;
    auto feed = [&](size_t end, int flush) {
        z.next_in = const_cast<Bytef*>(data.data()) + at;
        z.avail_in = static_cast<uInt>(end - at);
        EXPECT_NE(deflate(&z, flush), Z_STREAM_ERROR);
        at = end;
    };
    for (size_t cut : o.flushes) feed(cut, Z_FULL_FLUSH);
    feed(data.size(), Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// zlib's answer: the output, or nothing when it refuses the stream.
std::optional<Bytes> zlib_decompress(const Bytes& blob, int wbits) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, wbits), Z_OK);
    Bytes out(blob.size() * 4 + 1024);
    z.next_in = const_cast<Bytef*>(blob.data());
    z.avail_in = static_cast<uInt>(blob.size());
    int status;
    for (;;) {
        z.next_out = out.data() + z.total_out;
        z.avail_out = static_cast<uInt>(out.size() - z.total_out);
        status = inflate(&z, Z_FINISH);
        if (status != Z_BUF_ERROR || z.avail_out != 0) break;
        out.resize(out.size() * 2);
    }
    out.resize(z.total_out);
    inflateEnd(&z);
    if (status != Z_STREAM_END) return std::nullopt;
    return out;
}

tn_inflate_format_t format_of(int wbits) {
    return wbits < 0 ? TN_INFLATE_RAW : wbits < 16 ? TN_INFLATE_ZLIB : TN_INFLATE_GZIP;
}

// Ours, as the module uses it: count, then decode into a buffer of that size.
std::optional<Bytes> ours(const Bytes& blob, int wbits, ptrdiff_t* status = nullptr) {
    tn_inflate_t st;
    ptrdiff_t total = tn_inflate(&st, blob.data(), blob.size(), format_of(wbits), nullptr, PTRDIFF_MAX);
    if (status) *status = total;
    if (total < 0) return std::nullopt;
    Bytes out(static_cast<size_t>(total));
    ptrdiff_t made = tn_inflate(&st, blob.data(), blob.size(), format_of(wbits), out.data(), out.size());
    if (status) *status = made;
    if (made < 0) return std::nullopt;
    EXPECT_EQ(made, total);
    return out;
}

Bytes sample(std::mt19937& rnd, int kind, size_t n) {
    Bytes b(n);
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes block(100);
    for (auto& c : block) c = static_cast<uint8_t>(byte(rnd));
    for (size_t i = 0; i < n; i++) {
        switch (kind) {
        case 0: b[i] = static_cast<uint8_t>(byte(rnd)); break;                       // incompressible
        case 1: b[i] = static_cast<uint8_t>("ab cde\n"[byte(rnd) % 7]); break;       // a small alphabet
        case 2: b[i] = static_cast<uint8_t>((i / (1 + byte(rnd) % 50)) & 3); break;  // runs
        default:  // the same block at both ends of a filler: distances near 32 KB
            b[i] = i < 100 ? block[i] : i >= n - 100 ? block[i - (n - 100)] : static_cast<uint8_t>("xyz"[i % 3]);
        }
    }
    return b;
}

TEST(Inflate, EveryLevelStrategyWindowAndWrapper) {
    std::mt19937 rnd(11);
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    const int wrappers[] = {-15, -9, 9, 12, 15, 31};
    const size_t sizes[] = {0, 1, 7, 300, 5000, 32868, 70000};
    int cases = 0;
    for (int level = -1; level <= 9; level++) {
        for (int strategy : strategies) {
            for (int w : wrappers) {
                size_t n = sizes[rnd() % std::size(sizes)];
                int kind = static_cast<int>(rnd() % 4);
                Bytes data = sample(rnd, kind, n);
                Options o{level, w, strategy, 1 + static_cast<int>(rnd() % 9), {}};
                if (rnd() % 3 == 0 && n > 0) {
                    for (int k = 0; k < 3; k++) o.flushes.push_back(rnd() % n);
                    std::sort(o.flushes.begin(), o.flushes.end());
                }
                Bytes blob = compress(data, o);
                auto got = ours(blob, w);
                ASSERT_TRUE(got.has_value()) << "level " << level << " strategy " << strategy << " wbits " << w;
                ASSERT_EQ(*got, data) << "level " << level << " strategy " << strategy << " wbits " << w;
                cases++;
            }
        }
    }
    EXPECT_GT(cases, 0);
}

TEST(Inflate, FarDistancesAcrossTheWholeWindow) {
    std::mt19937 rnd(12);
    for (int level : {1, 6, 9}) {
        Bytes data = sample(rnd, 3, 32768 + 100);
        Bytes blob = compress(data, {level, -15});
        EXPECT_EQ(ours(blob, -15), std::optional<Bytes>(data));
    }
}

TEST(Inflate, OutputBeyondTheRoomIsRefused) {
    Bytes data(1000, 'a');
    Bytes blob = compress(data, {9, -15});
    Bytes out(999);
    tn_inflate_t st;
    EXPECT_EQ(tn_inflate(&st, blob.data(), blob.size(), TN_INFLATE_RAW, out.data(), out.size()), TN_INFLATE_NO_ROOM);
    Bytes stored_blob = compress(data, {0, -15});
    EXPECT_EQ(tn_inflate(&st, stored_blob.data(), stored_blob.size(), TN_INFLATE_RAW, out.data(), out.size()),
              TN_INFLATE_NO_ROOM);
}

// Every damaged stream gets zlib's verdict: the same bytes, or a refusal.
void expect_zlib_verdict(const Bytes& blob, int wbits) {
    auto want = zlib_decompress(blob, wbits);
    ptrdiff_t status = 0;
    auto got = ours(blob, wbits, &status);
    ASSERT_EQ(got, want) << "wbits " << wbits << " size " << blob.size() << " status " << status;
    if (!want) {
        EXPECT_TRUE(status == TN_INFLATE_DATA_ERROR || status == TN_INFLATE_CHECKSUM_ERROR) << status;
    }
}

// A trailer byte flipped (`from_end` bytes before the end): a checksum mismatch.
void expect_checksum_refused(Bytes blob, int wbits, size_t from_end) {
    blob[blob.size() - from_end] ^= 1;
    ptrdiff_t status = 0;
    EXPECT_FALSE(ours(blob, wbits, &status));
    EXPECT_EQ(status, TN_INFLATE_CHECKSUM_ERROR);
}

TEST(Inflate, TruncatedAndBitFlippedStreams) {
    std::mt19937 rnd(13);
    for (int w : {-15, 15, 31}) {
        for (int kind = 0; kind < 4; kind++) {
            Bytes data = sample(rnd, kind, kind == 3 ? 33000 : 600);
            for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY}) {
                Bytes blob = compress(data, {6, w, strategy});
                for (size_t n = 0; n < blob.size(); n += 1 + blob.size() / 200) {
                    expect_zlib_verdict(Bytes(blob.begin(), blob.begin() + static_cast<ptrdiff_t>(n)), w);
                }
                for (int k = 0; k < 300; k++) {
                    Bytes bad = blob;
                    bad[rnd() % bad.size()] ^= static_cast<uint8_t>(1 << (rnd() % 8));
                    expect_zlib_verdict(bad, w);
                }
            }
        }
    }
}

TEST(Inflate, RandomBytesAsStreams) {
    std::mt19937 rnd(14);
    for (int k = 0; k < 20000; k++) {
        Bytes blob = sample(rnd, 0, rnd() % 64);
        // Most random bytes fail at once; a valid-looking block start gets them further.
        if (!blob.empty() && k % 2) blob[0] = static_cast<uint8_t>((blob[0] & ~6) | 4);
        expect_zlib_verdict(blob, -15);
    }
}

TEST(Inflate, HandMadeBadStreams) {
    const std::vector<Bytes> raw = {
        {0x07},                    // block type 3
        {0x01, 0x00, 0x00, 0x00},  // stored: LEN 0 with NLEN not its complement
        {0x01, 0x05, 0x00, 0xfa, 0xff, 'a'},  // stored: shorter than its LEN
        {0x01, 0x00, 0x00, 0xff, 0xff},       // stored and empty: fine
        {0x03, 0x00},                         // fixed, empty: fine
        {0x63, 0x00, 0x02, 0x00},             // fixed: a distance before the start
        {0xfd, 0xff},  // dynamic: 286+ length codes claimed
        {0x05, 0xe0, 0xff, 0xff, 0xff},       // dynamic: over-subscribed code-length code
        {0x05, 0x00, 0x00, 0x00, 0x00, 0x00}, // dynamic: empty code-length code
    };
    for (const Bytes& b : raw) expect_zlib_verdict(b, -15);
    Bytes z = compress(Bytes(100, 'q'), {6, 15});
    const std::vector<Bytes> wrapped = {
        Bytes{0x78, 0x9d}, Bytes{0x78, 0xbb, 0x00, 0x00, 0x00, 0x00},  // bad check multiple; a preset dictionary
        Bytes{0x88, 0x1f}, Bytes{0x79, 0x01},                            // window over 32 KB; method 9
    };
    for (Bytes b : wrapped) {
        b.insert(b.end(), z.begin() + 2, z.end());
        expect_zlib_verdict(b, 15);
    }
    expect_checksum_refused(z, 15, 1);
}

// gzip members with every optional header field, written by hand.
TEST(Inflate, GzipHeaderFields) {
    std::mt19937 rnd(15);
    Bytes data = sample(rnd, 1, 2000);
    Bytes body = compress(data, {6, -15});
    for (int flags = 0; flags < 32; flags += 4) {
        Bytes m = {0x1f, 0x8b, 8, static_cast<uint8_t>(flags), 1, 2, 3, 4, 0, 3};
        if (flags & 4) m.insert(m.end(), {5, 0, 'e', 'x', 't', 'r', 'a'});
        if (flags & 8) m.insert(m.end(), {'n', 'a', 'm', 'e', 0});
        if (flags & 16) m.insert(m.end(), {'c', 'o', 'm', 0});
        uint32_t crc = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
        auto member = [&](Bytes head) {
            head.insert(head.end(), body.begin(), body.end());
            for (uint32_t v : {crc, static_cast<uint32_t>(data.size())})
                for (int i = 0; i < 4; i++) head.push_back(static_cast<uint8_t>(v >> (8 * i)));
            return head;
        };
        Bytes plain = member(m);
        EXPECT_EQ(ours(plain, 31), std::optional<Bytes>(data)) << flags;
        // With the header CRC: the right one is taken, a wrong one refused.
        Bytes with = m;
        with[3] = static_cast<uint8_t>(flags | 2);
        uint32_t right = static_cast<uint32_t>(crc32(0, with.data(), static_cast<uInt>(with.size())));
        for (uint32_t h : {right, right ^ 1}) {
            Bytes hm = with;
            hm.push_back(static_cast<uint8_t>(h));
            hm.push_back(static_cast<uint8_t>(h >> 8));
            expect_zlib_verdict(member(hm), 31);
        }
        Bytes reserved = plain;
        reserved[3] |= 0x20;
        expect_zlib_verdict(reserved, 31);
        expect_checksum_refused(plain, 31, 1);
        expect_checksum_refused(plain, 31, 8);
    }
}

TEST(Checksums, AgreeWithZlibFromAnyStart) {
    std::mt19937 rnd(16);
    for (int k = 0; k < 200; k++) {
        Bytes data = sample(rnd, static_cast<int>(rnd() % 3), rnd() % 12000);
        uint32_t start = k < 2 ? 0 : static_cast<uint32_t>(rnd());
        uint32_t adler_start = k < 2 ? 1 : start % 65521 | (start >> 16) % 65521 << 16;
        auto len = static_cast<uInt>(data.size());
        EXPECT_EQ(tn_crc32(start, data.data(), data.size()), crc32(start, data.data(), len));
        EXPECT_EQ(tn_adler32(adler_start, data.data(), data.size()), adler32(adler_start, data.data(), len));
    }
    const uint8_t check[] = "123456789";
    EXPECT_EQ(tn_crc32(0, check, 9), 0xCBF43926u);
}

}  // namespace
