# StopIteration driven by hand, and iterators that end.
it = iter([1, 2])
print(next(it), next(it))
try:
    next(it)
except StopIteration as e:
    print("stopped", e.args)


class Limited:
    def __init__(self, n):
        self.n = n

    def __iter__(self):
        return self

    def __next__(self):
        if self.n == 0:
            raise StopIteration("exhausted")
        self.n -= 1
        return self.n


lim = Limited(2)
print(list(lim), list(lim))
try:
    next(lim)
except StopIteration as e:
    print(e.args)
total = 0
it = iter(range(5))
while True:
    try:
        total += next(it)
    except StopIteration:
        break
print(total)
