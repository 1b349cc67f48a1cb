// Entering safe mode: the request word, and no reset loop once in a crash safe mode.
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "supervisor/shared/safe_mode.h"

namespace {

// Sets a current safe mode, requests another and checks whether the reason is stored for the next
// start or the chip idles with the saved word untouched.
TEST(SafeMode, EnteringStoresTheReasonOrHalts) {
    struct Case {
        safe_mode_t current;
        safe_mode_t reason;
        bool halts;
    };
    for (Case c : {Case{SAFE_MODE_NONE, SAFE_MODE_NO_HEAP, false},
                   Case{SAFE_MODE_BROWNOUT, SAFE_MODE_NLR_JUMP_FAIL, false},
                   Case{SAFE_MODE_USER, SAFE_MODE_BROWNOUT, false},
                   Case{SAFE_MODE_NO_HEAP, SAFE_MODE_NO_HEAP, true},
                   Case{SAFE_MODE_USER, SAFE_MODE_INTERRUPT_ERROR, true}}) {
        set_safe_mode(c.current);
        // A known pattern, so the halting cases can show that nothing was written.
        stub_saved_word = 0x12345678;
        stub_idled = false;
        EXPECT_TRUE(runs_into_reset([&] { reset_into_safe_mode(c.reason); }));
        EXPECT_EQ(stub_idled, c.halts) << c.current << " " << c.reason;
        EXPECT_EQ(stub_saved_word, c.halts ? 0x12345678u : 0xB70000D1u | (unsigned{c.reason} << 8));
    }
    // The mode is global and would otherwise carry over into later tests.
    set_safe_mode(SAFE_MODE_NONE);
    EXPECT_EQ(get_safe_mode(), SAFE_MODE_NONE);
}

}  // namespace
