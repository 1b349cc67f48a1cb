// Programs run by the virtual machine, checked against CPython running the
// same source, and the behaviour CPython has no say in.
#include <gtest/gtest.h>

#include "tests/unit/vm/harness.h"

TEST_F(VmTest, Smoke) {
    EXPECT_EQ(run_tindral("x = 1\nprint(x + 2)\n"), "3\n");
}
