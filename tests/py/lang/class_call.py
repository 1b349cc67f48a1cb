# __call__ makes instances callable.
class Multiplier:
    def __init__(self, k):
        self.k = k
        self.calls = 0

    def __call__(self, x, *more, scale=1):
        self.calls += 1
        return [v * self.k * scale for v in (x,) + more]


m = Multiplier(3)
print(m(2), m(1, 2, 3), m(1, scale=10), m.calls, callable(m))
print(list(map(m, [1, 2])))


class NotCallable:
    pass


print(callable(NotCallable()), callable(NotCallable))
try:
    NotCallable()()
except TypeError:
    print("TypeError")


class Memo:
    def __init__(self, fn):
        self.fn = fn
        self.cache = {}

    def __call__(self, n):
        if n not in self.cache:
            self.cache[n] = self.fn(n)
        return self.cache[n]


@Memo
def slow_square(n):
    print("computing", n)
    return n * n


print(slow_square(4), slow_square(4), slow_square(5), sorted(slow_square.cache))
