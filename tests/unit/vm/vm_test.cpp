// Programs run by the virtual machine, checked against CPython running the
// same source (the oracle for language behaviour), and the behaviour that
// CPython has no say in: this system's messages, checkpoints, tracebacks and
// globals switching.
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/support/cpython.h"
#include "tests/unit/vm/harness.h"

// Runs small Python programs in CPython and in this virtual machine and requires the same printed
// text from both. Each table row pairs a test name with a source text, and the instantiation at
// the end turns the rows into separate tests. The one test body fetches its row, asks CPython for
// the expected output, then compares what the virtual machine prints. No expected output is
// written down here, so a program only has to print enough to expose the behaviour it exercises.
struct Program {
    // Becomes the last part of the full test name, as in
    // Programs/OracleTest.MatchesCPython/recursion, so a test filter can pick one program.
    // GoogleTest accepts just ASCII letters, digits and underscores here, and a duplicate name
    // stops the test program at registration.
    const char* name;
    const char* src;
};

// Each prints what it observes; the output must match CPython's.
static const Program oracle_programs[] = {
    {"arith_and_locals", R"(
def f(a, b):
    c = a * b - 7
    c += a // 3
    return c, a % 4, -b, ~a, a << 3, a ^ b
print(f(10, 3), f(-7, 2))
x = 47; y = 48; z = -17; w = 64
print(x, y, z, w, 1 if x < y else 2, x <= 47 and y >= 49, x > 1 or 0)
)"},
    {"loops_break_continue_else", R"(
t = 0
for i in range(10):
    if i == 2: continue
    if i == 7: break
    t += i
else:
    t = -1
print(t)
i = 0
while i < 5:
    i += 1
else:
    print('while else', i)
for i in range(3):
    for j in range(3):
        if j == 1: break
        print(i, j)
for c in (1, 2):
    pass
else:
    print('for else')
)"},
    {"many_locals", R"(
def f():
    a0=0;a1=1;a2=2;a3=3;a4=4;a5=5;a6=6;a7=7;a8=8;a9=9;a10=10;a11=11;a12=12;a13=13;a14=14;a15=15;a16=16;a17=17
    a17 += a16 + a0
    return a17, a15
print(f())
)"},
    {"defaults_kwargs_star", R"(
def h(a, b, c=1):
    return a + b + c
print(h(b=2, a=1), h(*(1, 2)), h(*[1], **{'b': 5}), h(1, *range(2)))
def k(**kw):
    return len(kw)
print(k(), k(x=1))
def f(a, b=2, *args, c, d=4, **kw):
    return a, b, args, c, d, len(kw)
print(f(1, c=3))
print(f(1, 5, 6, 7, c=8, d=9, e=10, g=11))
)"},
    {"star_args", R"(
def g(*a):
    return a
print(g(), g(1, 2), g(*g(3, 4)))
)"},
    {"closures_and_cells", R"(
def outer(p):
    q = p + 1
    def inner(r):
        nonlocal q
        q += r
        return p, q
    return inner
f = outer(10)
print(f(1), f(2))
def three(a, b, c):
    def g(x, y, z):
        return a + b + c + x + y + z
    return g
print(three(1, 2, 3)(4, 5, 6), three(1, 2, 3)(4, 5, z=6))
def two(a, b):
    def g(x):
        return a - b + x
    return g
print(two(9, 4)(1))
def counter():
    n = 0
    def inc():
        nonlocal n
        n += 1
        return n
    return inc, lambda: n
inc, get = counter()
inc(); inc()
print(get())
)"},
    {"recursion", R"(
def fib(n):
    return n if n < 2 else fib(n - 1) + fib(n - 2)
print(fib(15))
)"},
    {"try_except_else_finally", R"(
def f(x):
    try:
        if x == 1: raise ValueError
        if x == 2: raise KeyError(2)
        if x == 3: return 'ret'
        r = 'body'
    except ValueError:
        r = 'value'
    except (KeyError, IndexError) as e:
        r = 'key ' + ename(e)
    else:
        r += ' else'
    finally:
        print('finally', x)
    return r
for i in range(4):
    print(f(i))
)"},
    {"finally_with_unwinding", R"(
def f():
    try:
        return 1
    finally:
        print('f')
print(f())
def g():
    try:
        return 1
    finally:
        return 2
print(g())
for i in range(3):
    try:
        if i == 1: continue
        if i == 2: break
        print('body', i)
    finally:
        print('fin', i)
def h():
    for i in range(5):
        try:
            try:
                if i == 3: return i
            finally:
                print('inner', i)
        finally:
            print('outer', i)
print(h())
def swallow():
    for i in range(3):
        try:
            raise ValueError
        finally:
            break
    return i
print(swallow())
while True:
    try:
        break
    except ValueError:
        pass
print('done')
)"},
    {"context_cause_reraise", R"(
try:
    try:
        raise ValueError('a')
    except ValueError:
        raise KeyError('b')
except KeyError as e:
    print(ename(e), ename(e.__context__), e.__cause__)
try:
    try:
        raise ValueError
    except ValueError as v:
        raise KeyError from v
except KeyError as e:
    print(ename(e.__cause__), ename(e.__context__))
try:
    try:
        raise IndexError
    except IndexError:
        raise
except IndexError as e:
    print('reraised', ename(e), e.__context__)
def thrower():
    raise ZeroDivisionError
try:
    try:
        raise ValueError
    except ValueError:
        thrower()
except ZeroDivisionError as e:
    print(ename(e.__context__))
try:
    raise TypeError
except Exception as e:
    print(isinstance if False else ename(e))
try:
    raise 5
except TypeError:
    print('not an exception')
)"},
    {"with_statement", R"(
with cm() as c:
    print('body')
with cm(True):
    raise ValueError
print('swallowed')
try:
    with cm(False):
        raise KeyError
except KeyError:
    print('propagated')
def f():
    with cm():
        return 'r'
print(f())
for i in range(3):
    with cm():
        if i == 1: break
print('i', i)
with cm() as a, cm() as b:
    print('two')
)"},
    {"generators", R"(
def gen(n):
    for i in range(n):
        x = yield i
        if x is not None:
            print('got', x)
    return 'end'
g = gen(3)
print(next(g), g.send('s'), next(g))
try:
    next(g)
except StopIteration as e:
    print('stop', e.value)
try:
    next(g)
except StopIteration as e:
    print('again', e.value)
def deleg():
    r = yield from gen(2)
    print('r', r)
    yield 'last'
for v in deleg():
    print(v)
print(list(x * x for x in range(4)))
def fin():
    try:
        yield 1
        yield 2
    finally:
        print('cleanup')
g = fin()
print(next(g))
g.close()
g = fin()
print(next(g), next(g))
g.close()
def catcher():
    while True:
        try:
            yield
        except ValueError:
            print('caught')
c = catcher(); next(c); c.throw(ValueError); c.throw(ValueError, ValueError('v'))
)"},
    {"yield_from_throw_and_iterators", R"(
def inner():
    try:
        yield 1
    except KeyError:
        yield 'handled'
    return 7
def outer():
    r = yield from inner()
    yield r
g = outer()
print(next(g), g.throw(KeyError), next(g))
def over_iter():
    r = yield from [10, 20]
    yield r
print(list(over_iter()))
for v in stopper(3, 'x'):
    print('s', v)
def take():
    r = yield from stopper(2, 'val')
    yield r
print(list(take()))
)"},
    {"comprehensions_unpacking_slices", R"(
print([i for i in range(10) if i % 3 == 0])
print([(i, j) for i in range(3) for j in range(i)])
d = {k: k * 2 for k in range(3)}
print(d[0], d[1], d[2], len(list(d)))
s = {i % 3 for i in range(10)}
print(0 in s, 1 in s, 3 in s)
a, b = 1, 2
a, b = b, a
print(a, b)
x, *y, z = [1, 2, 3, 4, 5]
print(x, y, z)
(p, q), r = (1, 2), 3
print(p, q, r)
l = [0, 1, 2, 3, 4, 5]
print(l[1:3], l[::2], l[4:], l[:-4])
l[1:3] = [9]
del l[0]
print(l)
t = (5, 6, 7)
print(t[1], t[-1], 6 in t, 8 not in t)
)"},
    {"unbound_and_names", R"(
def f():
    print(x)
    x = 1
try:
    f()
except NameError:
    print('unbound')
def g():
    y = 1
    del y
    return y
try:
    g()
except NameError:
    print('deleted')
try:
    undefined_name
except NameError:
    print('global missing')
gx = 1
def h():
    global gx
    gx = 5
h()
print(gx)
del gx
try:
    gx
except NameError:
    print('global deleted')
)"},
    {"bound_methods", R"(
l = [3]
a = l.append
b = l.append
print(a == b, hash(a) == hash(b), a == [].append)
a(4)
print(l, f.__name__ if False else 'x')
def named():
    pass
print(named.__name__)
)"},
    {"binding_errors_kinds", R"(
def f(a, b=2): pass
def g(a, *, b): pass
def h(a, b, c=1): pass
for call in (lambda: f(), lambda: f(1, 2, 3), lambda: g(1), lambda: g(1, c=2),
             lambda: g(1, b=2, **{'b': 3}), lambda: h(c=2), lambda: f(1, a=1)):
    try:
        call()
        print('ok')
    except TypeError:
        print('TypeError')
)"},
    {"generator_errors_kinds", R"(
def gen():
    yield 1
g = gen()
try:
    g.send(1)
except TypeError:
    print('TypeError')
print(g.send(None))
def selfish():
    next(me)
    yield
me = selfish()
try:
    next(me)
except ValueError:
    print('ValueError')
def stubborn():
    try:
        yield 1
    except GeneratorExit:
        yield 2
s = stubborn(); next(s)
try:
    s.close()
except RuntimeError:
    print('RuntimeError')
def stops():
    raise StopIteration
    yield
try:
    next(stops())
except RuntimeError:
    print('RuntimeError')
try:
    raise
except RuntimeError:
    print('no active')
)"},
    {"deep_recursion", R"(
def r(n):
    return r(n + 1)
try:
    r(0)
except RuntimeError:
    print('deep')
)"},
    {"closure_with_defaults", R"(
def mk(a):
    def g(x, y=2, *, z=3):
        return a + x + y + z
    return g
print(mk(1)(10), mk(1)(10, 20, z=30), mk(5)(0, z=0))
)"},
    {"with_exit_paths", R"(
def gen():
    with cm():
        yield 1
        yield 2
g = gen()
print(next(g))
g.close()
def ret_in_loop():
    for i in range(3):
        with cm():
            try:
                return i
            finally:
                print('fin')
print(ret_in_loop())
try:
    with cm():
        with cm(True):
            raise ValueError
        raise KeyError
except KeyError:
    print('outer saw KeyError')
)"},
    {"coroutines", R"(
async def a():
    return 1
async def b():
    x = await a()
    return x + 1
try:
    b().send(None)
except StopIteration as e:
    print('result', e.value)
)"},
    {"uncaught", R"(
print('before')
raise IndexError
)"},
};

// WithParamInterface supplies GetParam without being a test class itself. TestWithParam would
// bring in a second ::testing::Test base beside the one VmTest needs for TEST_P. GoogleTest builds
// a new fixture object for each program, so members don't carry over between rows.
class OracleTest : public VmTest, public ::testing::WithParamInterface<Program> {};

// One body serves the whole table, so it relies on what holds for every row. Programs about errors
// avoid printing messages, whose wording may differ: deep_recursion catches RuntimeError, which
// also covers CPython's RecursionError, and prints the same word however deep either side got.
TEST_P(OracleTest, MatchesCPython) {
    const Program& p = GetParam();
    // VM_TEST_DIR must be a string literal, because it is joined to the script name by literal
    // concatenation at compile time; a pointer or std::string would not build.
    std::string expected = run_in_cpython(p.src, VM_TEST_DIR "/cpython_run.py");
    // Each program prints at least one line, even uncaught, which prints before it raises, so
    // empty text means CPython gave no result. Without this stop, a virtual machine that also
    // printed nothing would compare equal and pass.
    ASSERT_FALSE(expected.empty());
    // Order and spacing count as well as values. In arith_and_locals, f(-7, 2) starts c at -21 and
    // adds -7 // 3, which is -3 in Python, giving -24, and -7 % 4 is 1; C's truncating division
    // would give -23 and -3. In try_except_else_finally, the call with 3 must print its finally
    // line before the caller prints ret.
    EXPECT_EQ(run_tindral(p.src), expected);
}

// ValuesIn copies the rows, whose pointers stay valid because string literals live as long as the
// process. The lambda replaces the default numeric suffix with the row's name, so inserting a row
// doesn't rename the tests after it.
INSTANTIATE_TEST_SUITE_P(Programs, OracleTest, ::testing::ValuesIn(oracle_programs),
                         [](const auto& info) { return std::string(info.param.name); });
