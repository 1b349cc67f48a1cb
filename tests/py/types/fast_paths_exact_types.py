# Subscripts, truth and member conversion have shortcuts for exact built-in
# types; subclasses and edge values must still take the general route.


class L(list):
    def __getitem__(self, i):
        return ("L", i)

    def __setitem__(self, i, v):
        print("L set", i, v)


class T(tuple):
    def __getitem__(self, i):
        return ("T", i)


def outcome(f):
    try:
        return f()
    except Exception as e:
        return type(e).__name__


items = [10, 20, 30]
pairs = (1, 2, 3)
for i in (0, 2, -1, -3, 3, -4, True, False):
    print(i, outcome(lambda: items[i]), outcome(lambda: pairs[i]), L(items)[i], T(pairs)[i])

def store(i, v):
    items[i] = v


for i in (1, -1, 3, -4):
    print(i, outcome(lambda: store(i, i * 100)), items)
L(items)[-1] = 5
del items[-1]
print(items, items[1:], pairs[-2:])


class Falsy(int):
    def __bool__(self):
        return False


for v in (0, 1, -1, 2**40, 0.0, -0.0, 1.5, None, True, False, "", "x", [], [0], (), (0,),
          Falsy(5), range(0)):
    print(repr(v), bool(v), "yes" if v else "no", not v)


class C:
    f = len
    g = staticmethod(abs)

    @classmethod
    def h(cls, x):
        return cls.__name__, x

    def m(self, x):
        return x + 1


class D(C):
    pass


d = D()
print(d.f([1, 2]), C.f("abc"), d.g(-3), C.g(-4), d.h(1), D.h(2), C.h(3), d.m(4), C.m(d, 5))
join = str.join
print(join(",", ["a", "b"]), outcome(lambda: join(1, ["a"])))
push = [].append
print(outcome(lambda: push(1)))
