// What the attribute, call, class, module and stream tests share: the
// support library's interpreter state per test, over a 1 MiB heap, and its
// value helpers, with the console's output captured.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "py/callsdeps.h"
#include "py/objtype.h"
#include "tests/unit/support/values.h"

// The console output of the protected call.
extern std::string plat_output;

class CallsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};
