// Interned strings: the generated pools against the run-time hash and look-up,
// interning into dynamic pools, and the limits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core_fixture.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Checks that a text and its number lead to each other, for the built-in pools and for texts
// interned at run time. Built-in numbers come first, so the first new text gets QX_QSTRnumber_of
// and later ones count on from there across linked pools. The reset drops the run-time pools but
// keeps the built-in ones, so numbers above the built-in range are handed out again and must not
// be held across it.
class Qstr : public ::testing::Test {
protected:
    void SetUp() override { core_start(32 * 1024); }
    void TearDown() override { core_stop(); }
};

TEST_F(Qstr, StaticPoolNumberingIsFixed) {
    struct Case {
        qstr q;
        const char* text;
    };
    for (Case c : {Case{1, ""}, Case{2, "__dir__"}, Case{3, "\n"}, Case{4, " "}, Case{5, "*"}, Case{6, "/"},
                   Case{7, "<module>"}, Case{8, "_"}, Case{QX_QSTR_utf_dash_8, "utf-8"}, Case{216, "__xor__"}}) {
        EXPECT_STREQ(qstr_str(c.q), c.text) << c.q;
        EXPECT_EQ(qstr_find_strn(c.text, strlen(c.text)), c.q) << c.text;
    }
    EXPECT_EQ(QX_QSTR___xor__, 216u);
    // Numbers count from 0, so the size is one more than the last static number, 216, and the main
    // pool starts at 217.
    EXPECT_EQ(QX_QSTRnumber_of_static, 217u);
    EXPECT_EQ(qstr_hash(QX_QSTRnull), 0);
}

TEST_F(Qstr, HashOfKnownTexts) {
    // h = 5381; h = h * 33 ^ c, low 8 bits, 0 becomes 1.
    EXPECT_EQ(qstr_compute_hash(reinterpret_cast<const uint8_t*>(""), 0), 5);
    // 5381 * 33 = 177573, whose low byte is 0xa5; with 'a' (0x61) that gives 0xc4.
    EXPECT_EQ(qstr_compute_hash(reinterpret_cast<const uint8_t*>("a"), 1), ((5381u * 33) ^ 'a') & 0xff);
}

TEST_F(Qstr, EveryBuiltInTextIsFoundWithTheGeneratedHash) {
    for (qstr q = 1; q < QX_QSTRnumber_of; ++q) {
        size_t len;
        const uint8_t* data = qstr_data(q, &len);
        ASSERT_EQ(qstr_hash(q), qstr_compute_hash(data, len)) << q;
        ASSERT_EQ(qstr_len(q), strlen(qstr_str(q)));
        ASSERT_EQ(qstr_find_strn(reinterpret_cast<const char*>(data), len), q) << qstr_str(q);
    }
}

TEST_F(Qstr, MainPoolIsSortedAndPrefixesAreExact) {
    const qstr_pool_t& pool = qx_qstr_const_pool;
    ASSERT_EQ(pool.total_prev_len, QX_QSTRnumber_of_static);
    ASSERT_TRUE(pool.is_sorted);
    ASSERT_EQ(qx_qstr_main_by_first_byte[256], pool.len);
    for (unsigned b = 0; b < 256; ++b) {
        // Entry b is where the texts starting with byte b begin and entry b + 1 is where they end,
        // so the table needs a 257th entry equal to the pool's length. A byte that starts no text
        // has two equal entries.
        for (size_t i = qx_qstr_main_by_first_byte[b]; i < qx_qstr_main_by_first_byte[b + 1]; ++i) {
            ASSERT_EQ(static_cast<uint8_t>(qstr_str(pool.total_prev_len + i)[0]), b) << i;
        }
    }
    for (size_t i = 1; i < pool.len; ++i) {
        std::string a = qstr_str(pool.total_prev_len + i - 1);
        std::string b = qstr_str(pool.total_prev_len + i);
        ASSERT_LT(a, b);
        // A text that is a proper prefix of a sorted entry but not interned itself.
        std::string prefix = b.substr(0, b.size() - 1);
        if (!prefix.empty() && prefix != a) {
            // A search in sorted texts can stop beside a longer entry. Looking up "zi" must not
            // settle for "zip", so a hit has to be the whole text.
            size_t q = qstr_find_strn(prefix.data(), prefix.size());
            if (q != QX_QSTRnull) {
                EXPECT_EQ(prefix, qstr_str(q));
            }
        }
    }
}

TEST_F(Qstr, EmptyTextIsAlwaysQstrOne) {
    EXPECT_EQ(qstr_from_strn("", 0), QX_QSTR_);
    EXPECT_EQ(qstr_find_strn("x", 0), QX_QSTR_);
}

TEST_F(Qstr, InterningAndPoolGrowth) {
    qstr first = qstr_from_str("run time 0");
    EXPECT_EQ(first, QX_QSTRnumber_of);
    EXPECT_EQ(qstr_from_str("run time 0"), first);
    const qstr_pool_t* first_pool = QX_STATE_VM(last_pool);
    EXPECT_EQ(first_pool->alloc, 20u);
    qstr last = first;
    for (int i = 1; i <= 20; ++i) {
        std::string t = "run time " + std::to_string(i);
        qstr q = qstr_from_strn(t.data(), t.size());
        // The first pool takes "run time 0" to "run time 19"; the 21st text opens the pool of 40.
        // Numbers must run on without a gap at that point.
        EXPECT_EQ(q, last + 1);
        last = q;
    }
    EXPECT_NE(QX_STATE_VM(last_pool), first_pool);
    EXPECT_EQ(QX_STATE_VM(last_pool)->alloc, 40u);
    EXPECT_EQ(QX_STATE_VM(last_pool)->prev, first_pool);
    for (int i = 0; i <= 20; ++i) {
        std::string t = "run time " + std::to_string(i);
        EXPECT_EQ(qstr_str(first + static_cast<qstr>(i)), t);
    }
}

TEST_F(Qstr, InternedTextsSurviveACollection) {
    qstr q = qstr_from_str("kept by its pool");
    gc_collect_start();
    gc_collect_end();
    // These blocks would overwrite the text if the collection had freed it, so the check below
    // doesn't pass on leftover bytes.
    for (int i = 0; i < 50; ++i) {
        gc_alloc(64, 0);
    }
    EXPECT_STREQ(qstr_str(q), "kept by its pool");
    EXPECT_EQ(qstr_find_strn("kept by its pool", 16), q);
}

TEST_F(Qstr, LengthLimit) {
    std::string ok(255, 'a');
    std::string too_long(256, 'b');
    qstr q = 0;
    EXPECT_EQ(catch_raise([&] { q = qstr_from_strn(ok.data(), ok.size()); }).type, nullptr);
    EXPECT_EQ(qstr_len(q), 255u);
    raised_t e = catch_raise([&] { qstr_from_strn(too_long.data(), too_long.size()); });
    EXPECT_EQ(e.type, &qx_type_RuntimeError);
    EXPECT_EQ(e.message, "name too long");
}

TEST_F(Qstr, OutOfMemoryRaisesAndLeavesThePoolsConsistent) {
    stub_port_largest_free = 0;
    // No object with a destructor may live in the frames the raise crosses.
    static char text[256];
    memset(text, 'x', 200);
    size_t count = 0;
    raised_t e = catch_raise([&] {
        for (;; ++count) {
            // The number makes each text new, so each call needs memory until none is left. 200 +
            // 50 bytes stay inside the buffer and under the 255-byte limit.
            int n = snprintf(text + 200, 50, "%zu", count);
            qstr_from_strn(text, 200 + static_cast<size_t>(n));
        }
    });
    EXPECT_EQ(e.type, &qx_type_MemoryError);
    EXPECT_GT(count, 0u);
    snprintf(text + 200, 50, "0");
    // The first text, 200 letters and "0", must still be found under the first run-time number
    // after the failed call.
    EXPECT_EQ(qstr_find_strn(text, 201), QX_QSTRnumber_of);
}

TEST_F(Qstr, ResetForgetsRunTimeTexts) {
    qstr_from_str("from the previous run");
    qstr_reset();
    EXPECT_EQ(qstr_find_strn("from the previous run", 21), QX_QSTRnull);
    EXPECT_EQ(qstr_find_strn("__dir__", 7), QX_QSTR___dir__);
}

// One-byte ASCII texts are remembered once interned or found; the reset forgets them with the pools.
TEST_F(Qstr, OneByteTextsAreRememberedUntilTheReset) {
    for (int run = 0; run < 2; ++run) {
        if (run == 1) {
            // In the second run this text takes the first run-time number, so a character still
            // remembered under its old number would read back as the wrong text.
            qstr_from_str("taking the number the character had");
        }
        for (unsigned b = 0; b < 0x80; ++b) {
            char c = static_cast<char>(b);
            // Looked up before it is interned: a miss is fine, but a hit must agree with the
            // number interning gives.
            qstr found = qstr_find_strn(&c, 1);
            qstr q = qstr_from_ascii_char(static_cast<uint8_t>(b));
            ASSERT_TRUE(found == QX_QSTRnull || found == q) << b;
            size_t len;
            const uint8_t* data = qstr_data(q, &len);
            // The stored length is checked because for b = 0 the text is a zero byte, which strlen
            // would count as empty.
            ASSERT_EQ(len, 1u) << b;
            ASSERT_EQ(data[0], b);
            ASSERT_EQ(qstr_from_strn(&c, 1), q) << b;
            ASSERT_EQ(qstr_find_strn(&c, 1), q) << b;
        }
        qstr_reset();
        EXPECT_EQ(qstr_find_strn("\x01", 1), QX_QSTRnull);
        EXPECT_EQ(qstr_find_strn(" ", 1), QX_QSTR__space_);
    }
}

}  // namespace
