// The keypad scanners' shared core: the integrating debouncer over sample
// sequences, and the main thread's own scans (at start and at reset) keeping
// the tick's scan of the same scanner out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "py/obj.h"
#include "shared-bindings/keypad/__init__.h"
#include "supervisor/port.h"

namespace {

struct debounce_case {
    int threshold;
    std::string samples;  // 'p' pressed, 'r' released
    std::string changes;  // after each sample: '-' none, 'P' press, 'R' release
};

std::string run_debouncer(int threshold, const std::string& samples, int8_t start) {
    int8_t counter = start;
    keypad_scanner_obj_t scanner{};
    scanner.debounce_counter = &counter;
    scanner.debounce_threshold = static_cast<uint8_t>(threshold);
    std::string changes;
    for (char s : samples) {
        bool pressed = s == 'p';
        changes += keypad_debounce(&scanner, 0, pressed) ? (pressed ? 'P' : 'R') : '-';
    }
    return changes;
}

class Debouncer : public ::testing::TestWithParam<debounce_case> {};

// From a settled release (the counter at -threshold, as after reset()).
TEST_P(Debouncer, ReportsEachSettledChangeOnce) {
    const debounce_case& c = GetParam();
    EXPECT_EQ(run_debouncer(c.threshold, c.samples, static_cast<int8_t>(-c.threshold)), c.changes) << c.samples;
}

INSTANTIATE_TEST_SUITE_P(Samples, Debouncer,
                         ::testing::Values(debounce_case{1, "prpr", "PRPR"}, debounce_case{1, "pppp", "P---"},
                                           debounce_case{3, "prppp", "----P"}, debounce_case{3, "ppp", "--P"},
                                           debounce_case{3, "ppprrr", "--P--R"},
                                           debounce_case{3, "ppprprrr", "--P----R"},
                                           debounce_case{2, "prprpp", "-----P"},
                                           debounce_case{127, std::string(127, 'p'), std::string(126, '-') + "P"}));

TEST(DebouncerStart, AKeyHeldAtConstructionGivesNoPressButItsRelease) {
    EXPECT_EQ(run_debouncer(1, "pppr", 0), "---R");
    EXPECT_EQ(run_debouncer(2, "pprr", 0), "---R");
}

// A scan that the tick would re-enter if it were let in: the tick's
// interrupt arriving in the middle of the main thread's scan.
int depth = 0;
int deepest = 0;
int scans = 0;

void nested_scan(keypad_scanner_obj_t*, qx_obj_t) {
    depth++;
    deepest = depth > deepest ? depth : deepest;
    scans++;
    if (depth == 1) {
        keypad_tick();
    }
    depth--;
}

size_t one_key(keypad_scanner_obj_t*) {
    return 1;
}

constexpr keypad_scanner_funcs_t nested_funcs = {nested_scan, one_key};

TEST(ScannerLock, TheMainThreadsScansKeepTheTickOut) {
    port_init();
    int8_t counter = 0;
    keypad_eventqueue_obj_t queue{};
    keypad_scanner_obj_t scanner{};
    scanner.funcs = &nested_funcs;
    scanner.debounce_counter = &counter;
    scanner.debounce_threshold = 1;
    scanner.interval_ticks = 0;  // always due
    keypad_start_common(&scanner, &queue);
    EXPECT_EQ(deepest, 1) << "the scan at start ran twice at once";
    common_hal_keypad_generic_reset(&scanner);
    EXPECT_EQ(deepest, 1) << "the scan at reset ran twice at once";
    EXPECT_EQ(counter, -1) << "reset leaves every key released";
    // With the list free, the tick does scan it.
    int before = scans;
    keypad_tick();
    EXPECT_GT(scans, before);
    keypad_deregister_scanner(&scanner);
    before = scans;
    keypad_tick();
    EXPECT_EQ(scans, before) << "a deregistered scanner is not scanned";
}

}  // namespace
