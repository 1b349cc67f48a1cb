#include <gtest/gtest.h>
#include "tests/unit/parse/harness.h"
class Parse : public ::testing::Test { protected: VmTest vm; };
TEST_F(Parse, Smoke) { EXPECT_EQ(parse_file("x = 1 + 2\n"), ""); EXPECT_EQ(lex_tokens("x = 1\n"), ""); }
