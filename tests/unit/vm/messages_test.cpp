// The messages of argument binding, the virtual machine and generators, as
// this system words them (CPython words them differently).
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/vm/harness.h"

// Runs small programs and compares what they print with the expected text. Each row of the first
// table becomes a test of its own: the definitions run at module level, the statement runs inside
// a try, and the handler prints the exception's type name and message through ename and emsg. The
// second table holds complete programs, which run one after another inside a single test and so
// share a heap and globals.
struct MessageCase {
    const char* defs;
    const char* stmt;
    const char* expected;  // "Type: message"
};

// With b defaulted, the first row names 1 argument and the second 2: the message gives the minimum
// when too few are passed and the maximum when too many are.
static const MessageCase message_cases[] = {
    {"def f(a, b=2): pass", "f()", "TypeError: function takes 1 positional arguments but 0 were given"},
    {"def f(a, b=2): pass", "f(1, 2, 3)", "TypeError: function takes 2 positional arguments but 3 were given"},
    {"def f(a, b=2): pass", "f(1, a=1)", "TypeError: function got multiple values for argument 'a'"},
    {"def g(a, *, b): pass", "g(1)", "TypeError: function missing keyword-only argument"},
    {"def g(a, *, b): pass", "g(1, c=2)", "TypeError: unexpected keyword argument 'c'"},
    {"def g(a, *, b): pass", "g(1, b=2, **{'b': 3})", "TypeError: function got multiple values for argument 'b'"},
    {"def g(a, **kw): pass", "g(1, x=2, **{'x': 3})", "TypeError: function got multiple values for argument 'x'"},
    {"def h(a, b, c=1): pass", "h(c=2)", "TypeError: function missing required positional argument #1"},
    {"def m(a, *, b, c=1): pass", "m(1)", "TypeError: function missing required keyword argument 'b'"},
    {"def u():\n    x = x", "u()", "NameError: local variable referenced before assignment"},
    {"def u():\n    def v(): return y\n    v()\n    y = 1", "u()", "NameError: local variable referenced before assignment"},
    {"", "raise", "RuntimeError: no active exception to reraise"},
    {"def gen(): yield", "gen().send(1)", "TypeError: can't send non-None value to a just-started generator"},
    {"def gen():\n    next(me)\n    yield\nme = gen()", "next(me)", "ValueError: generator already executing"},
    {"def gen():\n    me.pend_throw(1)\n    yield\nme = gen()", "next(me)", "ValueError: generator already executing"},
    {"def gen():\n    try:\n        yield\n    except GeneratorExit:\n        yield\ns = gen()\nnext(s)", "s.close()",
     "RuntimeError: generator ignored GeneratorExit"},
    {"def gen():\n    raise StopIteration\n    yield", "next(gen())", "RuntimeError: generator raised StopIteration"},
};

// Deriving from VmTest runs SetUp for each row, so names defined by one row don't reach the next.
class MessageTest : public VmTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(MessageTest, WordsTheErrorAsWritten) {
    const MessageCase& c = GetParam();
    // stmt is indented by four spaces and has to fit on one line, while defs may span several. An
    // exception raised in defs, or one not derived from Exception, escapes the handler and shows
    // up as "!Type" in the output.
    std::string src = std::string(c.defs) + "\ntry:\n    " + c.stmt + "\nexcept Exception as e:\n    print(ename(e) + ': ' + emsg(e))\n";
    EXPECT_EQ(run_tindral(src), std::string(c.expected) + "\n") << src;
}

// Rows are named by index from 0, so inserting one renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, MessageTest, ::testing::ValuesIn(message_cases));

// Behaviour that only this system has, checked by what the program prints.
static const struct {
    const char* src;
    const char* expected;
} own_programs[] = {
    // A queued exception is raised inside the body at the paused yield.
    {"def gen():\n    try:\n        yield 1\n    except ValueError:\n        yield 'got'\n"
     "g = gen()\nnext(g)\nprint(g.pend_throw(ValueError()))\nprint(next(g))\n",
     "None\ngot\n"},
    {"def gen():\n    yield 1\ng = gen()\nprint(g.pend_throw(1), g.pend_throw(2))\n", "None 1\n"},
    // A coroutine is its own awaitable.
    {"async def co():\n    pass\nc = co()\nprint(c.__await__() is c)\n", "True\n"},
};

TEST_F(VmTest, PendThrowAndOwnBehaviour) {
    for (const auto& p : own_programs) {
        EXPECT_EQ(run_tindral(p.src), p.expected) << p.src;
    }
}
