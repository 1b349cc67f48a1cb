// The shared helpers: the byte ring against a deque model, the character
// classes against the C library's "C" locale, and buffer bounds.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "py/charclass.h"
#include "py/ringbuf.h"
#include "shared-bindings/util.h"

namespace {

// Tests helpers that need neither heap nor interpreter: the byte ring, character classes, UTF-8
// indexing and slice bounds. Two ring tests follow fixed sequences through full, partial and empty
// states; the model test then applies random operations to ring and deque alike and compares them
// after each step. The other tests compare against the C library or small tables of worked
// results.
TEST(Ringbuf, Put16NeedsTwoFreeBytes) {
    uint8_t mem[4];
    ringbuf_t r;
    ASSERT_TRUE(ringbuf_init(&r, mem, sizeof mem));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(ringbuf_put(&r, static_cast<uint8_t>(i)), 0);
    }
    // One slot is free, so the 16-bit put is refused whole; the count of 3 shows that no half was
    // stored.
    EXPECT_EQ(ringbuf_put16(&r, 0x1234), -1);
    EXPECT_EQ(ringbuf_num_filled(&r), 3u);
    EXPECT_EQ(ringbuf_put(&r, 9), 0);
    // All four slots can be used, so it is the fifth byte that fails.
    EXPECT_EQ(ringbuf_put(&r, 10), -1);
    // The bytes 0 and 1 read back as 0x0001: the high byte goes first, just as 0xabcd leaves as
    // 0xab, 0xcd below.
    EXPECT_EQ(ringbuf_get16(&r), 0x0001);
    EXPECT_EQ(ringbuf_put16(&r, 0xabcd), 0);
    const int expect[] = {2, 9, 0xab, 0xcd, -1};
    for (int e : expect) {
        EXPECT_EQ(ringbuf_get(&r), e);
    }
    EXPECT_EQ(ringbuf_get16(&r), -1);
}

TEST(Ringbuf, PutNWrapsAndStoresWhatFits) {
    uint8_t mem[6];
    ringbuf_t r;
    ringbuf_init(&r, mem, sizeof mem);
    const uint8_t fill[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(ringbuf_put_n(&r, fill, 5), 5u);
    ASSERT_EQ(ringbuf_discard_n(&r, 2), 2u);
    const uint8_t more[] = {6, 7, 8, 9, 10};
    // After the discard the ring holds 3, 4, 5 and has three free slots, so 6, 7, 8 are stored and
    // 9, 10 are not.
    EXPECT_EQ(ringbuf_put_n(&r, more, 5), 3u);
    uint8_t out[8] = {};
    EXPECT_EQ(ringbuf_get_n(&r, out, 8), 6u);
    const uint8_t expect[] = {3, 4, 5, 6, 7, 8};
    EXPECT_EQ(memcmp(out, expect, 6), 0);
    EXPECT_EQ(ringbuf_get_n(&r, out, 1), 0u);
}

// Random mixes of every operation against a deque of the same capacity.
TEST(Ringbuf, MatchesQueueModel) {
    // The fixed seed repeats the same sequence on every run, so a failure can be reproduced.
    std::mt19937 rng(7);
    for (size_t size : {1u, 2u, 5u, 16u}) {
        std::vector<uint8_t> mem(size);
        ringbuf_t r;
        ringbuf_init(&r, mem.data(), size);
        std::deque<uint8_t> model;
        for (int step = 0; step < 2000; ++step) {
            // Ranges from 0 to size + 2, which covers empty, exact and oversized requests.
            size_t n = rng() % (size + 3);
            // The extra byte keeps data[0] valid for the single put when n is 0.
            std::vector<uint8_t> data(n + 1);
            for (auto& b : data) {
                b = static_cast<uint8_t>(rng());
            }
            switch (rng() % 5) {
                case 0: {
                    int got = ringbuf_put(&r, data[0]);
                    ASSERT_EQ(got, model.size() < size ? 0 : -1);
                    if (got == 0) {
                        model.push_back(data[0]);
                    }
                    break;
                }
                case 1: {
                    // -1 lies outside the byte range 0 to 255, so it can only mean empty.
                    int want = model.empty() ? -1 : model.front();
                    ASSERT_EQ(ringbuf_get(&r), want);
                    if (!model.empty()) {
                        model.pop_front();
                    }
                    break;
                }
                case 2: {
                    size_t stored = ringbuf_put_n(&r, data.data(), n);
                    ASSERT_EQ(stored, std::min(n, size - model.size()));
                    model.insert(model.end(), data.begin(), data.begin() + stored);
                    break;
                }
                case 3: {
                    std::vector<uint8_t> out(n + 1);
                    size_t taken = ringbuf_get_n(&r, out.data(), n);
                    ASSERT_EQ(taken, std::min(n, model.size()));
                    for (size_t i = 0; i < taken; ++i) {
                        ASSERT_EQ(out[i], model.front());
                        model.pop_front();
                    }
                    break;
                }
                default: {
                    size_t dropped = ringbuf_discard_n(&r, n);
                    ASSERT_EQ(dropped, std::min(n, model.size()));
                    // A discard drops the oldest bytes, the ones a get would return next.
                    model.erase(model.begin(), model.begin() + dropped);
                }
            }
            ASSERT_EQ(ringbuf_num_filled(&r), model.size());
            ASSERT_EQ(ringbuf_num_empty(&r), size - model.size());
        }
    }
}

TEST(CharClass, AgreesWithCLocale) {
    // Runs past 127 because higher characters must belong to no class and keep their case.
    for (unichar c = 0; c < 0x200; ++c) {
        bool ascii = c < 128;
        int ci = static_cast<int>(c);
        SCOPED_TRACE(c);
        // The ascii test comes first so that the C function is never called above 127; it also
        // turns any nonzero result into true.
        EXPECT_EQ(unichar_isspace(c), ascii && isspace(ci));
        EXPECT_EQ(unichar_isalpha(c), ascii && isalpha(ci));
        EXPECT_EQ(unichar_isdigit(c), ascii && isdigit(ci));
        EXPECT_EQ(unichar_isxdigit(c), ascii && isxdigit(ci));
        EXPECT_EQ(unichar_isupper(c), ascii && isupper(ci));
        EXPECT_EQ(unichar_islower(c), ascii && islower(ci));
        // Wider than C's isprint: whitespace such as a tab counts as printable too.
        EXPECT_EQ(unichar_isprint(c), ascii && (isprint(ci) || isspace(ci)));
        EXPECT_EQ(unichar_isident(c), ascii && (isalnum(ci) || c == '_'));
        EXPECT_EQ(unichar_tolower(c), ascii ? static_cast<unichar>(tolower(ci)) : c);
        EXPECT_EQ(unichar_toupper(c), ascii ? static_cast<unichar>(toupper(ci)) : c);
        if (ascii && isxdigit(ci)) {
            EXPECT_EQ(unichar_xdigit_value(c), static_cast<int>(strtol(std::string(1, char(c)).c_str(), nullptr, 16)));
        }
    }
}

TEST(Utf8, PointerToIndexCountsCharacters) {
    const char* text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z";
    auto* s = reinterpret_cast<const uint8_t*>(text);
    // The characters take 1, 2, 3, 4 and 1 bytes, so these are their starts plus the end. Offset 6
    // has three characters before it and gives index 3.
    const size_t offsets[] = {0, 1, 3, 6, 10, 11};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(utf8_ptr_to_index(s, s + offsets[i]), i);
    }
}

TEST(BufferBounds, Normalise) {
    struct Case {
        int32_t start, end;
        size_t len;
        int32_t want_start;
        size_t want_len;
    };
    // Negative bounds count from the end and are then clamped: -2..-1 of 10 becomes 8..9, length
    // 1. An end before the start gives length 0 at the start, as 6..3 does, and a huge end stops
    // at the length, so 2.. of 5 leaves 3.
    const Case cases[] = {
        {-2, -1, 10, 8, 1},  {0, 10, 10, 0, 10},   {0, 99, 10, 0, 10}, {-99, 4, 10, 0, 4},
        {6, 3, 10, 6, 0},    {3, -99, 10, 3, 0},   {0, 0, 0, 0, 0},    {2, 0x7fffffff, 5, 2, 3},
    };
    for (const Case& c : cases) {
        int32_t start = c.start;
        size_t len = c.len;
        // start and len are both read and overwritten, hence the copies.
        normalize_buffer_bounds(&start, c.end, &len);
        EXPECT_EQ(start, c.want_start) << c.start << ".." << c.end;
        EXPECT_EQ(len, c.want_len) << c.start << ".." << c.end;
    }
}

}  // namespace
