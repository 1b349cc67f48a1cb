# in, iteration and indexing driven by special methods: __contains__ first,
# then __iter__, then __getitem__ (ended by IndexError); __iter__ returning
# self with __next__; __getitem__ receiving ints and slices; the results
# feed list(), tuple(), sorted(), sum(), unpacking, enumerate and zip.
class ByContains:
    def __contains__(self, v):
        return v == 3


class ByIter:
    def __init__(self, items):
        self.items = items

    def __iter__(self):
        return iter(self.items)


class ByGetitem:
    def __init__(self, n):
        self.n = n

    def __getitem__(self, i):
        if isinstance(i, slice):
            return ("slice", i.start, i.stop, i.step)
        if i >= self.n:
            raise IndexError(i)
        return i * i


class Countdown:
    def __init__(self, n):
        self.n = n

    def __iter__(self):
        return self

    def __next__(self):
        if self.n <= 0:
            raise StopIteration
        self.n -= 1
        return self.n


for v in (3, 4):
    print(v in ByContains(), v not in ByContains(), v in ByIter([3]), v in ByGetitem(3), v in Countdown(5))
g = ByGetitem(4)
print(list(g), tuple(g), sorted(g, reverse=True), sum(g), g[1:3], g[::2], g[:])
a, b, c = ByGetitem(3)
print(a, b, c, list(enumerate(ByGetitem(2))), list(zip(ByIter("ab"), Countdown(3))))
cd = Countdown(3)
print(list(cd), list(cd), next(iter(Countdown(2))))
print([x for x in ByGetitem(3) if x], max(ByIter([4, 9, 2])), min(Countdown(4)))
print(list(map(lambda x: x + 1, ByGetitem(3))), dict(zip(ByGetitem(2), "xy")))
