# A StopIteration escaping a generator body becomes RuntimeError.
def bad():
    yield 1
    raise StopIteration("oops")


g = bad()
print(next(g))
try:
    next(g)
except RuntimeError as e:
    print("RuntimeError:", e)
try:
    next(g)
except StopIteration as e:
    print("finished:", e.args)


def leaks_next():
    it = iter([])
    yield next(it)


try:
    list(leaks_next())
except RuntimeError as e:
    print("RuntimeError:", e)


# A user iterator's StopIteration ends a for loop and a yield from cleanly.
class Countdown:
    def __init__(self, n):
        self.n = n

    def __iter__(self):
        return self

    def __next__(self):
        if self.n == 0:
            raise StopIteration
        self.n -= 1
        return self.n


print(list(Countdown(3)))


def via():
    yield from Countdown(2)


print(list(via()))
try:
    next(Countdown(0))
except StopIteration as e:
    print("bare stop from __next__:", e.args)
