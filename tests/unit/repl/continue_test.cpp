/*
 * When the prompt asks for another line: open brackets, open triple-quoted
 * strings, a trailing backslash, and compound statements until an empty line.
 */
#include <gtest/gtest.h>

#include "py/repl.h"

namespace {

TEST(ReplContinue, Cases) {
    struct Case {
        const char* input;
        bool more;
    } cases[] = {
        {"", false},
        {"x = 1", false},
        {"if x:", true},
        {"if x:\n  y\n", false},
        {"ifx = 1", false},
        {"if(x): pass", true},
        {"@dec", true},
        {"async def f():", true},
        {"def f():\n  pass\n", false},
        {"class", true},
        {"print((1,", true},
        {"print((1,))", false},
        {"d = {1: [2,", true},
        {"x = ')'", false},
        {"x = '('", false},
        {"x = '''abc", true},
        {"x = '''abc'''", false},
        {"x = \"\"\"a'''b", true},
        {"x = 'abc", false},
        {"x = ('abc", false},
        {"x = 'a\\'b", false},
        {"x = '''a\\'''", true},
        {"a = 1 \\", true},
        {"s = 'a\\\\'", false},
        {"f(\"\"\")\"\"\"", true},
        {"x = ]", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qx_repl_continue_with_input(c.input), c.more) << c.input;
    }
}

}  // namespace
