// The TWIM model's transfers: framing of the messages, the error answers,
// the time a transfer takes at each speed, and its edges, which a pin engine
// watching the same wire must decode into the same bus events.
#include <gtest/gtest.h>

#include "sim/board/chip/twim.h"
#include "sim/board/parts/i2c_bench_bus.h"
#include "sim/board/parts/i2c_parts.h"
#include "zephyr/rtos_errno.h"

namespace {

using bytes = std::vector<uint8_t>;

// `parts` reads `part` in its initialiser, so `part` must stay declared first.
struct fixture {
    std::unique_ptr<tn_i2c_part> part = tn_i2c_make_part("i2c_sensor", {});
    std::vector<tn_i2c_part*> parts{part.get()};
    // Runs the messages as one transfer starting at 5000 ns, so a duration is end_ns less 5000.
    // Each i2c_msg points at a buffer of the caller, which must outlive the call.
    tn_twim_outcome run(std::vector<i2c_msg> msgs, uint16_t addr = 0x48, uint32_t hz = 100000) {
        return tn_twim_run(parts, msgs.data(), uint8_t(msgs.size()), addr, hz, 5000);
    }
};

// A size mismatch leaves this helper at once, which keeps b[i] in range, but the calling test
// carries on.
void expect_same_log(const std::vector<tn_i2c_segment>& a, const std::vector<tn_i2c_segment>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++) {
        EXPECT_EQ(a[i].address, b[i].address);
        EXPECT_EQ(a[i].read, b[i].read);
        EXPECT_EQ(a[i].data, b[i].data);
        EXPECT_EQ(a[i].refused_at, b[i].refused_at);
        EXPECT_EQ(a[i].end, b[i].end);
    }
}

TEST(Twim, WritesWithoutStopOrRestartContinueOneSegment) {
    fixture f;
    bytes a{0x10, 1}, b{2, 3};
    // The first message has no stop and the second has the same direction and no restart flag, so
    // all four bytes must arrive under one address.
    tn_twim_outcome out = f.run({{a.data(), 2, I2C_MSG_WRITE}, {b.data(), 2, I2C_MSG_WRITE | I2C_MSG_STOP}});
    ASSERT_EQ(out.code, 0);
    std::vector<tn_i2c_segment> log = f.part->log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].data, (bytes{0x10, 1, 2, 3}));
}

TEST(Twim, RestartFlagOrATurnOpensANewSegment) {
    fixture f;
    bytes a{0x10}, b{0x11}, in(2);
    // The second message restarts because of its flag; the third has none, but the turn from write
    // to read forces a restart too. Each closes the segment before it.
    tn_twim_outcome out = f.run({{a.data(), 1, I2C_MSG_WRITE},
                                 {b.data(), 1, I2C_MSG_WRITE | I2C_MSG_RESTART},
                                 {in.data(), 2, I2C_MSG_READ | I2C_MSG_STOP}});
    ASSERT_EQ(out.code, 0);
    std::vector<tn_i2c_segment> log = f.part->log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].end, tn_i2c_end::restart);
    EXPECT_EQ(log[1].end, tn_i2c_end::restart);
    EXPECT_TRUE(log[2].read);
    EXPECT_EQ(log[2].end, tn_i2c_end::stop);
    EXPECT_TRUE(f.part->violations().empty());
}

TEST(Twim, ReadsSplitOverMessagesAcknowledgeAcrossTheSplit) {
    fixture f;
    bytes a{0x00}, b(1), c(1);
    // One write and two one-byte reads must give two segments. On I2C a controller refuses the
    // last byte it wants, so the byte ending the first read message must still be acknowledged, or
    // the part would take the read as finished.
    tn_twim_outcome out =
        f.run({{a.data(), 1, I2C_MSG_WRITE}, {b.data(), 1, I2C_MSG_READ}, {c.data(), 1, I2C_MSG_READ | I2C_MSG_STOP}});
    ASSERT_EQ(out.code, 0);
    ASSERT_EQ(f.part->log().size(), 2u);
    EXPECT_EQ(f.part->log()[1].data.size(), 2u);
    EXPECT_TRUE(f.part->violations().empty());
}

TEST(Twim, ErrorAnswers) {
    struct row {
        const char* kind;
        tn_i2c_settings settings;
        uint16_t addr;
        size_t out_len;
        int code;
    };
    // With count = 1 the nack_after part takes one byte and refuses the second, so the row with
    // out_len 2 fails and the last row, with out_len 1, succeeds.
    tn_i2c_settings one, long_stretch;
    one.count = 1;
    long_stretch.stretch_us = 60000;
    const row rows[] = {
        {"i2c_sensor", {}, 0x49, 0, -ZEPHYR_EIO},               // address refused
        {"i2c_nack_after", one, 0x30, 2, -ZEPHYR_EIO},          // data byte refused
        {"i2c_stuck", {}, 0x48, 0, -ZEPHYR_EBUSY},              // SDA held low
        {"i2c_stretcher", long_stretch, 0x40, 1, -ZEPHYR_EIO},  // past the time limit
        {"i2c_sensor", {}, 0x80, 0, -ZEPHYR_EINVAL},            // not a 7-bit address
        {"i2c_nack_after", one, 0x30, 1, 0},
    };
    for (const row& r : rows) {
        // A new part for each row keeps the state left by a failed transfer out of the next.
        auto part = tn_i2c_make_part(r.kind, r.settings);
        std::vector<tn_i2c_part*> parts{part.get()};
        bytes out(r.out_len, 0x5a);
        i2c_msg msg{out.data(), uint32_t(out.size()), I2C_MSG_WRITE | I2C_MSG_STOP};
        EXPECT_EQ(tn_twim_run(parts, &msg, 1, r.addr, 100000, 0).code, r.code) << r.kind << " at " << r.addr;
    }
}

TEST(Twim, ARefusedTransferEndsWithAStop) {
    fixture f;
    tn_twim_outcome out = f.run({{nullptr, 0, I2C_MSG_WRITE | I2C_MSG_STOP}}, 0x49);
    ASSERT_EQ(out.code, -ZEPHYR_EIO);
    // back() on an empty vector is undefined, so this must stop the test first. A stop is SDA
    // rising while SCL is high, hence the release of SDA as the final edge.
    ASSERT_FALSE(out.edges.empty());
    const tn_i2c_edge& last = out.edges.back();
    EXPECT_EQ(last.line, tn_i2c_line::sda);
    EXPECT_FALSE(last.low);
}

TEST(Twim, TimeFollowsTheSpeed) {
    fixture f;
    uint64_t standard = f.run({{nullptr, 0, I2C_MSG_WRITE | I2C_MSG_STOP}}, 0x48, 100000).end_ns - 5000;
    uint64_t fast = f.run({{nullptr, 0, I2C_MSG_WRITE | I2C_MSG_STOP}}, 0x48, 400000).end_ns - 5000;
    // Start, nine clocks of 10 us, stop.
    EXPECT_GE(standard, 90000u);
    // Nine clocks at 100 kHz take 90000 ns; the bound leaves 30000 ns, three more bit times, for
    // start and stop.
    EXPECT_LT(standard, 120000u);
    // Exact equality needs the whole transfer to scale with the clock period, 10000 ns against
    // 2500 ns, with no fixed overhead.
    EXPECT_EQ(standard, fast * 4);
}

TEST(Twim, EdgesAreInTimeOrderAndEveryLineEndsReleased) {
    tn_i2c_settings s;
    s.stretch_us = 20;
    auto part = tn_i2c_make_part("i2c_stretcher", s);
    std::vector<tn_i2c_part*> parts{part.get()};
    bytes out{0x01, 0x02}, in(3);
    i2c_msg msgs[] = {{out.data(), 2, I2C_MSG_WRITE}, {in.data(), 3, I2C_MSG_READ | I2C_MSG_STOP}};
    tn_twim_outcome o = tn_twim_run(parts, msgs, 2, 0x40, 400000, 0);
    ASSERT_EQ(o.code, 0);
    // Keyed by driver and line, with later edges overwriting earlier ones, so after the loop it
    // tells who still pulls what.
    std::map<std::pair<int, int>, bool> held;
    uint64_t t = 0;
    for (const tn_i2c_edge& e : o.edges) {
        EXPECT_GE(e.ns, t);
        t = e.ns;
        held[{e.driver, int(e.line)}] = e.low;
    }
    for (const auto& [who, low] : held) {
        EXPECT_FALSE(low) << "driver " << who.first << " line " << who.second;
    }
    EXPECT_LE(t, o.end_ns);
}

// The wire a transfer leaves decodes, at the pin level, into what the parts
// saw at the byte level.
TEST(Twim, ItsEdgesDecodeIntoTheSameBusEvents) {
    struct row {
        const char* kind;
        tn_i2c_settings settings;
        uint16_t addr;
        bytes out;
        size_t in_len;
    };
    tn_i2c_settings stretch, two;
    stretch.stretch_us = 15;
    two.count = 2;
    const row rows[] = {
        {"i2c_sensor", {}, 0x48, {0x10, 0xa5, 0x5a}, 0},
        {"i2c_sensor", {}, 0x48, {0x00}, 4},
        {"i2c_eeprom", {}, 0x50, {0x03, 1, 2}, 2},
        {"i2c_stretcher", stretch, 0x40, {0x01}, 2},
        {"i2c_nack_after", two, 0x30, {1, 2, 3, 4}, 0},
        {"i2c_sensor", {}, 0x33, {}, 0},
    };
    for (const row& r : rows) {
        auto part = tn_i2c_make_part(r.kind, r.settings);
        // Same kind and settings as the part, so the logs can differ only through the path taken:
        // the model's bytes or the wire's edges.
        auto twin = tn_i2c_make_part(r.kind, r.settings);
        std::vector<tn_i2c_part*> parts{part.get()};
        bytes out = r.out, in(r.in_len);
        std::vector<i2c_msg> msgs;
        // A row without data still needs one empty write to carry its address, so msgs is never
        // empty. The write gets a stop only if no read follows: {0x00} with in_len 4 becomes an
        // open write, then a read with a restart.
        if (!out.empty() || in.empty()) {
            msgs.push_back({out.data(), uint32_t(out.size()), uint8_t(in.empty() ? I2C_MSG_STOP : 0)});
        }
        if (!in.empty()) {
            msgs.push_back({in.data(), uint32_t(in.size()), I2C_MSG_READ | I2C_MSG_STOP | I2C_MSG_RESTART});
        }
        tn_twim_outcome o = tn_twim_run(parts, msgs.data(), uint8_t(msgs.size()), r.addr, 100000, 0);
        tn_i2c_bench_bus wire;
        wire.attach(*twin);
        // The edges are replayed in order but without their times, so this compares sequence and
        // not duration.
        for (const tn_i2c_edge& e : o.edges) {
            if (e.driver < 0) {  // the twin answers in place of the part
                wire.controller(e.line, e.low);
            }
        }
        SCOPED_TRACE(r.kind);
        expect_same_log(part->log(), twin->log());
        EXPECT_EQ(twin->violations(), part->violations());
    }
}

}  // namespace
