// The pads world: resolution of drivers and pulls, jumpers, contention
// faults, watchers, and the trace.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "sim/board/pads/pads.h"

namespace {

// Exercises the model that turns the drives on each pad into one level. Drives come from the chip
// or from named outside drivers, jumpers join pads into nets, and a change of level reaches
// watchers and the trace. Strong drives that disagree are recorded as faults. The whole model is
// global, so the fixture resets it before each test, and driver handles are taken anew afterwards.
class Pads : public ::testing::Test {
protected:
    void SetUp() override {
        tn_pads_reset();
    }
};

TEST_F(Pads, StrongDriversWinOverPullsAndAFloatingPadReadsLow) {
    int ext = tn_pads_driver("ext");
    EXPECT_FALSE(tn_pads_level(3));
    tn_pads_set(3, ext, tn_drive::pull_up);
    EXPECT_TRUE(tn_pads_level(3));
    tn_pads_set_chip(3, tn_drive::low);
    EXPECT_FALSE(tn_pads_level(3));
    tn_pads_set_chip(3, tn_drive::none);
    tn_pads_set(3, ext, tn_drive::none);
    EXPECT_FALSE(tn_pads_level(3));
    tn_pads_set_chip(3, tn_drive::pull_up);
    tn_pads_set(3, ext, tn_drive::pull_down);
    EXPECT_FALSE(tn_pads_level(3)) << "two pulls against each other read low";
    EXPECT_TRUE(tn_pads_faults().empty()) << "weak drivers never fight";
}

TEST_F(Pads, TwoStrongDriversThatDisagreeAreAFault) {
    int ext = tn_pads_driver("supply");
    tn_pads_set_chip(5, tn_drive::high);
    tn_pads_set(5, ext, tn_drive::low);
    auto faults = tn_pads_faults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].pad, 5);
    EXPECT_EQ(faults[0].drivers, "chip high, supply low");
    // Setting the same drive again continues the same conflict, so no second fault is added.
    tn_pads_set(5, ext, tn_drive::low);
    EXPECT_EQ(tn_pads_faults().size(), 1u) << "one fault per onset";
    tn_pads_set(5, ext, tn_drive::open_drain_low);
    // The sink still fights the chip's high, so the count stays at 1. With the chip low the two
    // agree and the conflict ends, and the next high is a new onset: 2 faults.
    tn_pads_set_chip(5, tn_drive::low);
    tn_pads_set_chip(5, tn_drive::high);
    EXPECT_EQ(tn_pads_faults().size(), 2u) << "an open-drain sink fights a strong high too";
}

TEST_F(Pads, JumpersJoinNetsAndPartThemAgain) {
    tn_pads_jumper(1, 2);
    tn_pads_jumper(2, 7);
    tn_pads_set_chip(1, tn_drive::high);
    EXPECT_TRUE(tn_pads_level(7));
    EXPECT_EQ(tn_pads_drivers(7).size(), 1u);
    // Pads 1, 2 and 7 formed one net. Cutting 2 from 7 leaves 7 alone and floating, so it reads
    // low, while 2 still gets the high through its jumper to 1.
    tn_pads_unjumper(2, 7);
    EXPECT_FALSE(tn_pads_level(7));
    EXPECT_TRUE(tn_pads_level(2));
}

TEST_F(Pads, WatchersSeeEveryChangeOnTheChangingThread) {
    std::vector<bool> seen;
    int id = tn_pads_watch(9, [](void* ctx, int, bool level) { static_cast<std::vector<bool>*>(ctx)->push_back(level); },
                           &seen);
    tn_pads_set_chip(9, tn_drive::high);
    // The pad is already high, so this is no change and the watcher is not called: three sets give
    // two entries.
    tn_pads_set_chip(9, tn_drive::high);
    tn_pads_set_chip(9, tn_drive::low);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    tn_pads_unwatch(id);
    tn_pads_set_chip(9, tn_drive::high);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(Pads, AWatcherMayDrivePadsItself) {
    // Static, because a lambda that becomes a plain function pointer cannot capture a local
    // variable.
    static int echo;
    echo = tn_pads_driver("echo");
    // The watcher sets pad 11 while the set of pad 10 is still in progress, so the model has to
    // allow such nested calls.
    tn_pads_watch(10, [](void*, int, bool level) { tn_pads_set(11, echo, level ? tn_drive::high : tn_drive::low); },
                  nullptr);
    tn_pads_set_chip(10, tn_drive::high);
    EXPECT_TRUE(tn_pads_level(11));
}

TEST_F(Pads, TheTraceKeepsExplicitTimesInOrder) {
    tn_pads_trace_start({4});
    uint64_t t0 = tn_pads_now() + 1000;
    tn_pads_set_chip_at(4, tn_drive::high, t0 + 500);
    tn_pads_set_chip_at(4, tn_drive::low, t0 + 1500);
    tn_pads_set_chip_at(6, tn_drive::high, t0 + 1600);  // not traced
    auto t = tn_pads_trace();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].ns, t0 + 500);
    EXPECT_TRUE(t[0].level);
    EXPECT_EQ(t[1].ns - t[0].ns, 1000u);
}

TEST_F(Pads, ATraceKeepsTheEdgesALaggingThreadStampedBeforeItsStart) {
    // Waits until board time has reached 1,000,000 ns, since the unsigned subtraction below would
    // otherwise wrap around to a huge stamp.
    while (tn_pads_now() < 1'000'000) {
    }
    tn_pads_trace_start({4});
    uint64_t lagging = tn_pads_now() - 1'000'000;  // a burst's wire time, behind board time
    for (int i = 0; i < 4; i++) {
        // The stamps are 0, 500, 1000 and 1500 ns after lagging, with levels high, low, high, low,
        // all earlier than the start of the trace.
        tn_pads_set_chip_at(4, i % 2 == 0 ? tn_drive::high : tn_drive::low, lagging + 500 * static_cast<uint64_t>(i));
    }
    tn_pads_trace_stop();
    std::string path = ::testing::TempDir() + "lagging.vcd";
    ASSERT_TRUE(tn_pads_write_vcd(path.c_str(), 1));
    std::ifstream vcd(path);
    std::string body((std::istreambuf_iterator<char>(vcd)), std::istreambuf_iterator<char>());
    // Skips the header and the initial values: the search finds the $end that closes the $dumpvars
    // block, and 5 is the length of that word with its newline.
    std::string edges = body.substr(body.find("$end\n", body.find("$dumpvars")) + 5);
    // Times count from the first edge, so it has no time line of its own and the next ones stand
    // at 500 and 1000. The 19 characters cover exactly these three edges.
    EXPECT_EQ(edges.substr(0, 19), "1!\n#500\n0!\n#1000\n1!") << body;
}

TEST_F(Pads, NamesAndNumbers) {
    EXPECT_EQ(tn_pad_name(47), "P1_15");
    EXPECT_EQ(tn_pad_from_name("P0_07"), 7);
    EXPECT_EQ(tn_pad_from_name("40"), 40);
    // Pads run from 0 to 47, so 48 is the first number refused, and P1_16 would be the same pad:
    // 32 + 16 = 48.
    EXPECT_EQ(tn_pad_from_name("48"), -1);
    EXPECT_EQ(tn_pad_from_name("P1_16"), -1);
    EXPECT_EQ(tn_pad_from_name(""), -1);
}

}  // namespace
