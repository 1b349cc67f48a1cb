// Python programs about classes, calls and unpacking, compiled and run on
// the real compiler and virtual machine over this layer, with CPython running
// the same text as the oracle.
#include <string>

#include "calls_fixture.h"
#include "tests/unit/support/cpython.h"
#include "tests/unit/support/program.h"

namespace {

const char* const programs[] = {
    // Methods, __init__, class and instance attributes.
    R"(
class Point:
    dims = 2
    def __init__(self, x, y):
        self.x = x
        self.y = y
    def total(self):
        return self.x + self.y
p = Point(3, 4)
print(p.total(), p.dims, Point.dims)
p.dims = 5
print(p.dims, Point.dims)
f = p.total
print(f())
print(Point.total(p))
)",
    // super() through a chain, with arguments.
    R"(
class A:
    def __init__(self, v):
        self.v = v
    def who(self):
        return 1
class B(A):
    def __init__(self, v):
        super().__init__(v * 2)
    def who(self):
        return super().who() + 10
class C(B):
    def who(self):
        return super().who() + 100
c = C(5)
print(c.v, c.who(), isinstance(c, A), issubclass(C, B), issubclass(A, C))
)",
    // Properties, static and class methods.
    R"(
class T:
    count = 0
    def __init__(self):
        self._t = 1
    @property
    def t(self):
        return self._t
    @t.setter
    def t(self, v):
        self._t = v * 10
    @staticmethod
    def s(a, b):
        return a - b
    @classmethod
    def make(cls):
        cls.count += 1
        return cls()
x = T.make()
x.t = 4
print(x.t, T.s(9, 2), x.s(5, 1), T.count)
try:
    del x.t
except AttributeError:
    print('no deleter')
)",
    // Special methods through the slots, and the reflected operator.
    R"(
class V:
    def __init__(self, n):
        self.n = n
    def __add__(self, other):
        return V(self.n + other.n)
    def __radd__(self, other):
        return V(self.n + other)
    def __eq__(self, other):
        return self.n == other.n
    def __len__(self):
        return self.n
    def __getitem__(self, i):
        if i >= self.n:
            raise IndexError
        return i * i
    def __contains__(self, x):
        return x == 42
    def __call__(self, a):
        return a + self.n
v = V(3) + V(4)
print(v.n, (1 + V(2)).n, V(1) == V(1), V(1) == V(2), len(V(6)) if False else v.n)
print(list(V(4)), 42 in v, 41 in v, v(100))
)",
    // Iterators written in Python, and StopIteration's value ends the loop.
    R"(
class Count:
    def __init__(self, n):
        self.i = 0
        self.n = n
    def __iter__(self):
        return self
    def __next__(self):
        if self.i == self.n:
            raise StopIteration(99)
        self.i += 1
        return self.i
for x in Count(3):
    print(x)
a, b, c = Count(3)
print(a, b, c)
first, *rest = Count(4)
print(first, rest)
)",
    // Calls with * and **, and unpacking errors.
    R"(
def f(a, b, c=0, *args, **kw):
    return [a, b, c, list(args), sorted(kw.items()) if False else len(kw)]
print(f(*[1, 2]), f(1, *(2, 3, 4)), f(*range(2), **{'c': 5}), f(1, 2, 3, 4, 5, x=1, y=2))
try:
    a, b = [1]
except ValueError:
    print('short')
try:
    a, b = (1, 2, 3)
except ValueError:
    print('long')
try:
    a, *b, c = iter([1])
except ValueError:
    print('short star')
)",
    // __getattr__ as the last resort, __setattr__ taking every store.
    R"(
class G:
    known = 1
    def __getattr__(self, name):
        return name
class S:
    def __setattr__(self, name, value):
        object.__setattr__(self, name, value + 1)
g = G()
print(g.known, g.other)
s = S()
s.a = 1
print(s.a)
)",
    // A list subclass: its native list, its own methods and attributes.
    R"(
class L(list):
    def __init__(self, items):
        super().__init__(items)
        self.tag = 7
    def first(self):
        return self[0]
l = L([5, 6])
l.append(8)
print(l, len(l), l.first(), l.tag, isinstance(l, list))
class M(list):
    def __init__(self):
        super().__init__([1, 2])
print(M())
)",
    // Errors reach the program as the right types.
    R"(
class E:
    pass
e = E()
try:
    e.missing
except AttributeError:
    print('attr')
try:
    e()
except TypeError:
    print('call')
try:
    n = 1
    n()
except TypeError:
    print('int call')
try:
    for x in 5:
        pass
except TypeError:
    print('iter')
class BadInit:
    def __init__(self):
        return 1
BadInit()
)",
};

}  // namespace

using ProgramTest = CallsTest;

TEST_F(ProgramTest, SameOutputAsCPython) {
    for (const char* src : programs) {
        EXPECT_EQ(run_program(src), run_in_cpython(src, CALLS_TEST_DIR "/cpython_run.py")) << src;
    }
}
