// The per-test set-up of the attribute, call, class, module and stream tests.
#include "calls_fixture.h"

#include <cstdint>

#include "tests/unit/support/test_state.h"

alignas(16) static uint8_t heap_area[1 << 20];
alignas(8) static uint8_t pystack_area[16384];

void CallsTest::SetUp() {
    test_interp_start(heap_area, sizeof heap_area, pystack_area, sizeof pystack_area);
    plat_output.clear();
}

void CallsTest::TearDown() {
    test_state_stop();
}
