// Every test of this unit runs over the real collected heap and interned strings.
#include <gtest/gtest.h>

#include "tests/unit/except/fixture.h"

namespace {

struct heap_env : ::testing::Environment {
    void SetUp() override { rt_start(); }
    void TearDown() override { rt_stop(); }
};

const auto* const env = ::testing::AddGlobalTestEnvironment(new heap_env);

}  // namespace
