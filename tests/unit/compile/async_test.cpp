// async for and async with, compiled and run on the real compiler and virtual
// machine over the calls layer's stand-ins, with CPython running the same
// programs as the oracle. Every way out of the blocks is taken: the end of
// the iteration, break, continue, return, an exception swallowed by
// __aexit__ and one it lets through.
#include <string>

#include "calls_fixture.h"
#include "tests/unit/support/cpython.h"
#include "tests/unit/support/program.h"

namespace {

// The stand-in builtins lack StopAsyncIteration (and classes derived from
// exceptions); there a built-in exception stands in under that name.
// __aexit__ is given no traceback here, so the programs do not print it.
const char* const prelude = R"(
try:
    StopAsyncIteration
except Exception:
    StopAsyncIteration = IndexError

class Wait:
    def __await__(self):
        yield 'tick'

class Counter:
    def __init__(self, n, fail_at=-1):
        self.i = 0
        self.n = n
        self.fail_at = fail_at
    def __aiter__(self):
        return self
    async def __anext__(self):
        await Wait()
        if self.i == self.fail_at:
            raise ValueError('bad')
        if self.i >= self.n:
            raise StopAsyncIteration()
        self.i += 1
        return self.i

class Manager:
    def __init__(self, name, swallow=False):
        self.name = name
        self.swallow = swallow
    async def __aenter__(self):
        print('enter', self.name)
        await Wait()
        return self.name
    async def __aexit__(self, t, e, tb):
        print('exit', self.name, t is None, e is None)
        await Wait()
        return self.swallow

def run(coro):
    ticks = 0
    try:
        while True:
            coro.send(None)
            ticks += 1
    except StopIteration as e:
        print('ticks', ticks, 'result', e.value)
)";

const char* const programs[] = {
    R"(
async def f():
    total = 0
    async for x in Counter(5):
        if x == 2:
            continue
        if x == 4:
            break
        total += x
    else:
        total = -1
    async for y in Counter(2):
        total += 10 * y
    else:
        total += 100
    return total
run(f())
)",
    R"(
async def f():
    try:
        async for x in Counter(5, fail_at=2):
            print('got', x)
    except ValueError as e:
        print('raised', e)
    return 'done'
run(f())
)",
    R"(
async def f():
    async with Manager('a') as a, Manager('b') as b:
        print('body', a, b)
    async with Manager('c', swallow=True):
        raise KeyError('x')
    try:
        async with Manager('d'):
            raise KeyError('y')
    except KeyError:
        print('passed through')
    return 'end'
run(f())
)",
    R"(
async def g():
    for i in range(3):
        async with Manager(i):
            if i == 0:
                continue
            if i == 1:
                break
    async with Manager('r'):
        async for x in Counter(3):
            if x == 2:
                return x
run(g())
)",
};

class AsyncProgram : public CallsTest {};

TEST_F(AsyncProgram, SameOutputAsCPython) {
    for (const char* body : programs) {
        std::string src = std::string(prelude) + body;
        std::string expected = run_in_cpython(src, CALLS_TEST_DIR "/cpython_run.py");
        ASSERT_FALSE(expected.empty()) << body;
        EXPECT_EQ(run_program(src), expected) << body;
    }
}

}  // namespace
