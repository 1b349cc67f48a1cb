# Binding positional calls: every count of values from none to one too many,
# against functions with none to all of their parameters defaulted, more
# locals than parameters, parameters captured by closures, generators, and
# keyword, star and double-star calls of the same functions.
def f0():
    x = 1
    return x


def f1(a):
    return a


def f1d(a=10):
    b = a
    return b


def f2(a, b):
    return a, b


def f2d(a, b=20):
    c = [a, b]
    return c


def f2dd(a=10, b=20):
    return a, b


def f3d(a, b=20, c=30):
    d, e = a, b
    return d, e, c


def f3dd(a, b=[1], c=(2,)):
    return a, b, c


def f3ddd(a=1, b=2, c=3):
    x = y = z = a
    return a, b, c, x + y + z


def f3_cells(a, b=5, c=6):
    def inner():
        return a + b + c
    return inner()


def f2_gen(a, b=7):
    yield a
    yield b


def outcome(f, args):
    try:
        r = f(*args)
        return list(r) if f is f2_gen else r
    except TypeError:
        return "TypeError"


funcs = [f0, f1, f1d, f2, f2d, f2dd, f3d, f3dd, f3ddd, f3_cells, f2_gen]
values = ["u", "v", "w", "x"]
for f in funcs:
    print(f.__name__, [outcome(f, values[:n]) for n in range(5)])

# The same functions by plain calls of each shape (the loop's own call
# instructions rather than a star call).
print(f0(), f1(1), f1d(), f1d(2), f2(1, 2), f2d(1), f2d(1, 2), f2dd(), f2dd(1), f2dd(1, 2))
print(f3d(1), f3d(1, 2), f3d(1, 2, 3), f3dd(0), f3ddd(), f3ddd(4), f3ddd(4, 5, 6), f3_cells(1), f3_cells(1, 2, 3))
print(list(f2_gen(1)), list(f2_gen(1, 2)), f2d(b=3, a=4), f3d(1, c=9), f3ddd(c=0), f2dd(*[5], **{"b": 6}))
f3dd(1)[1].append(2)
print(f3dd(3), f3_cells(a=1, c=2))
for bad in [lambda: f1(), lambda: f2(1), lambda: f1d(1, 2), lambda: f3d(), lambda: f2d(1, a=2), lambda: f0(1)]:
    try:
        bad()
    except TypeError:
        print("TypeError")


class K:
    def m(self, a, b=2):
        return self.n, a, b

    n = 9


k = K()
print(k.m(1), k.m(1, 3), K.m(k, 4), [k.m(i) for i in range(3)])
