// The PacketBuffer's incoming ring: packet boundaries survive wrapping, the
// oldest packets make room, and a packet that can never fit is dropped whole
// without costing the packets already waiting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ports/zephyr-tn/common-hal/_bleio/packet_ring.h"

namespace {

// `r` works directly on the bytes of `storage`, so `storage` must not be resized while the ring is
// in use, and a copied Ring would still point at the original's bytes.
struct Ring {
    explicit Ring(size_t size) : storage(size) { ringbuf_init(&r, storage.data(), size); }
    bool push(const std::string& s) {
        return bleio_packet_ring_push(&r, reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
    // Every packet left, in order; a packet too long for `room` shows as "!<shortfall>".
    std::vector<std::string> drain(size_t room = 1024) {
        std::vector<std::string> out;
        std::vector<uint8_t> buf(room);
        for (;;) {
            // Zero means the ring is empty, a positive result is the packet's length, and a
            // negative one is how many bytes `buf` was short. The loop relies on a too-long packet
            // being removed as well, or it would never end. An empty packet would look like the
            // end of the ring.
            int n = bleio_packet_ring_pop(&r, buf.data(), room);
            if (n == 0) {
                return out;
            }
            out.push_back(n < 0 ? "!" + std::to_string(-n) : std::string(buf.begin(), buf.begin() + n));
        }
    }
    std::vector<uint8_t> storage;
    ringbuf_t r{};
};

// `accepted` runs parallel to `pushed`, while `left` lists what survives, oldest first.
struct push_case {
    const char* what;
    size_t ring;
    std::vector<std::string> pushed;
    std::vector<bool> accepted;
    std::vector<std::string> left;
};

class PacketRingPush : public ::testing::TestWithParam<push_case> {};

TEST_P(PacketRingPush, KeepsWholePacketsInOrder) {
    const push_case& c = GetParam();
    Ring ring(c.ring);
    std::vector<bool> accepted;
    for (const std::string& p : c.pushed) {
        accepted.push_back(ring.push(p));
    }
    EXPECT_EQ(accepted, c.accepted) << c.what;
    EXPECT_EQ(ring.drain(), c.left) << c.what;
}

const std::string k100a(100, 'a'), k100b(100, 'b'), k100c(100, 'c');

// A packet costs its length plus a 2-byte prefix, and the ring can be filled to its last byte. In
// the 12-byte ring "a", "b" and "c" take 9 bytes; "wxyz" needs 6 with 3 free, so dropping "a"
// alone is enough. In the 8-byte ring "abcdefg" needs 9, so it must be refused before anything is
// evicted, which is why "ab" stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, PacketRingPush,
    ::testing::Values(
        push_case{"room for all", 20, {"ab", "cde", "f"}, {true, true, true}, {"ab", "cde", "f"}},
        push_case{"three 100-byte packets in room for two", 2 * 102, {k100a, k100b, k100c}, {true, true, true},
                  {k100b, k100c}},
        push_case{"a big packet pushes out several small ones", 12, {"a", "b", "c", "wxyz"}, {true, true, true, true},
                  {"b", "c", "wxyz"}},
        push_case{"exactly the whole ring", 6, {"x", "abcd"}, {true, true}, {"abcd"}},
        push_case{"longer than the whole ring is dropped whole", 8, {"ab", "abcdefg", "c"}, {true, false, true},
                  {"ab", "c"}},
        push_case{"an empty ring refuses what it cannot hold", 4, {"abc"}, {false}, {}}));

// Packets take 3 to 6 bytes with their prefix, 18 for every four, which is no multiple of 11, so
// prefixes and payloads meet the ring's end at varying places. The 40 packets write 180 bytes,
// over sixteen times round.
TEST(PacketRing, BoundariesSurviveWrapping) {
    Ring ring(11);
    std::vector<std::string> got;
    for (int i = 0; i < 40; i++) {
        std::string p(static_cast<size_t>(i % 4 + 1), static_cast<char>('a' + i % 26));
        ASSERT_TRUE(ring.push(p));
        std::vector<std::string> one = ring.drain();
        ASSERT_EQ(one, std::vector<std::string>{p}) << i;
    }
}

// The length prefix is little-endian: a second byte that wraps to the ring's start is read back right.
TEST(PacketRing, LengthSplitAcrossTheEnd) {
    Ring ring(300);
    ASSERT_TRUE(ring.push(std::string(297, 'q')));  // 299 bytes: the next length starts at the last byte
    // Draining empties the ring but leaves its position at index 299, which is what makes the next
    // prefix straddle the end.
    ASSERT_EQ(ring.drain().size(), 1u);
    std::string p(260, 'z');  // a length above 255 needs its high byte
    ASSERT_TRUE(ring.push(p));
    // 260 is 0x0104, so the last byte of the ring holds 4 and the first holds 1.
    EXPECT_EQ(ring.storage[299], 260 & 0xFF);
    EXPECT_EQ(ring.storage[0], 260 >> 8);
    EXPECT_EQ(ring.drain(), std::vector<std::string>{p});
}

// Twenty bytes into room for 10 gives a shortfall of 10, shown as "!10". The whole packet has to
// go, since the next pop must begin at the prefix of "ok".
TEST(PacketRing, TooShortABufferDiscardsThePacket) {
    Ring ring(64);
    ring.push(std::string(20, 'x'));
    ring.push("ok");
    EXPECT_EQ(ring.drain(10), (std::vector<std::string>{"!10", "ok"}));
}

// `bytes` is the storage the ring needs, with 0 meaning the size is refused.
struct size_case {
    size_t buffer_size, max_packet_size, bytes;
};

class PacketRingSize : public ::testing::TestWithParam<size_case> {};

TEST_P(PacketRingSize, RefusesWhatSixteenBitIndicesCannotAddress) {
    const size_case& c = GetParam();
    EXPECT_EQ(bleio_packet_ring_bytes(c.buffer_size, c.max_packet_size), c.bytes)
        << c.buffer_size << " x " << c.max_packet_size;
}

// The result is buffer_size * (max_packet_size + 2), up to 32767: 127 * 258 = 32766 passes, 128 *
// 256 = 32768 does not. For 0x40000001 packets of 2 bytes the product is 0x100000004, which wraps
// to 4 in a 32-bit size_t, so checking the finished product would not be enough there.
INSTANTIATE_TEST_SUITE_P(Cases, PacketRingSize,
                         ::testing::Values(size_case{1, 20, 22}, size_case{3, 100, 306}, size_case{128, 254, 0},
                                           size_case{127, 256, 32766}, size_case{1, 32765, 32767},
                                           size_case{1, 32766, 0}, size_case{0x10000, 1, 0},
                                           size_case{0x40000001, 2, 0}, size_case{0, 20, 0}));

}  // namespace
