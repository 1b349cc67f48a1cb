# Generators as methods, static methods, __iter__ and closures.
class Bag:
    def __init__(self, *items):
        self.items = list(items)

    def __iter__(self):
        for it in self.items:
            yield it

    def pairs(self):
        for i, it in enumerate(self.items):
            yield i, it

    @staticmethod
    def upto(n):
        yield from range(n)

    @classmethod
    def names(cls):
        yield cls.__name__


b = Bag("a", "b")
print(list(b), list(b.pairs()), list(Bag.upto(3)), list(Bag.names()))
print(sorted(b), "a" in b, "z" in b)
it = iter(b)
b.items.append("c")
print(list(it))


def make_counter(start):
    def gen(step):
        n = start
        while n < start + 3 * step:
            yield n
            n += step
    return gen


print(list(make_counter(5)(2)))


def args_gen(a, b=2, *rest, key="k", **kw):
    yield a
    yield b
    yield rest
    yield key
    yield sorted(kw.items())


print(list(args_gen(1)), list(args_gen(1, 3, 4, 5, key="z", x=1, y=2)))
try:
    args_gen()
except TypeError:
    print("TypeError at the call, before the body runs")
