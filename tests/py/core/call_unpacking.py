# Calls with * and ** arguments: any iterable after *, several stars mixed
# with plain arguments, ** with dicts and with other mappings (read through
# keys() and __getitem__), keywords merged from several sources, and the
# order in which the pieces are evaluated.
class Mapping:
    def __init__(self, **kw):
        self.kw = kw
        self.asked = []

    def keys(self):
        return sorted(self.kw)

    def __getitem__(self, k):
        self.asked.append(k)
        return self.kw[k]


def f(*args, **kw):
    return args, sorted(kw.items())


def g(a, b, c=0, *, d=None):
    return a, b, c, d


def gen():
    yield 1
    yield 2


m = Mapping(x=1, y=2)
print(f(*range(3), **{"a": 1}))
print(f(*gen(), 3, *"ab", *[], *(4,)))
print(f(**m), m.asked)
print(f(0, *[1], k=1, **{"j": 2}, **Mapping(z=3)))
print(g(*[1, 2]), g(1, *[2, 3]), g(*(1,), **{"b": 2, "d": 4}), g(**{"a": 1, "b": 2, "c": 3}))
print(f(*{3: 0}), f(*{"k": 1}.items()), f(**dict([("p", 1)])))
order = []


def note(tag, v):
    order.append(tag)
    return v


f(note("a", 1), *note("b", [2]), k=note("c", 3), **note("d", {"e": 4}))
print(order)
big = list(range(60))
print(len(f(*big)[0]), f(*big, *big)[0][-1], len(f(**{"k%d" % i: i for i in range(20)})[1]))


class Obj:
    def method(self, *a, **k):
        return len(a), sorted(k)


o = Obj()
print(o.method(*range(5), **{"q": 1}), Obj.method(o, *[1], w=2))
