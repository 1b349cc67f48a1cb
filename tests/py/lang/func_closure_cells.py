# Cells: parameters captured by inner functions, cells rebound after capture.
def capture_param(x):
    def get():
        return x

    x = x * 2
    return get


print(capture_param(21)())


def make_acc(total=0):
    def add(n):
        nonlocal total
        total += n
        return total

    return add


acc = make_acc(100)
acc(1)
print(acc(2))


def counter_pair():
    n = 0

    def inc():
        nonlocal n
        n += 1

    def get():
        return n

    return inc, get


inc, get = counter_pair()
for _ in range(4):
    inc()
print(get())


def deep(a):
    def l1(b):
        def l2(c):
            def l3(d):
                return a + b + c + d

            return l3

        return l2

    return l1


print(deep(1)(2)(3)(4))


def loop_cells():
    fs = []
    for i in range(3):
        def f(i=i):
            return i * i

        fs.append(f)
    return [f() for f in fs]


print(loop_cells())


def cell_and_args(a, b, *rest, **kw):
    def inner(c):
        return (a, b, rest, sorted(kw), c)

    return inner


print(cell_and_args(1, 2, 3, k=4)(5))


class Holder:
    def __init__(self, v):
        self.v = v

    def getter(self):
        return lambda: self.v


h = Holder("held")
g = h.getter()
h.v = "changed"
print(g())
