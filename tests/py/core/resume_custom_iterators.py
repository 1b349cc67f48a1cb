# yield from a delegate that is not a generator: values come from __next__,
# sent values go to send(), thrown exceptions to throw() and closing to
# close() when the delegate has them; without them the exception is raised
# in the delegating generator; the delegate's StopIteration value is the
# result of the yield from.
class Echo:
    def __init__(self, limit):
        self.n = 0
        self.limit = limit
        self.log = []

    def __iter__(self):
        return self

    def __next__(self):
        self.n += 1
        if self.n > self.limit:
            raise StopIteration("echo done")
        return "next%d" % self.n

    def send(self, v):
        self.log.append(("send", v))
        return self.__next__()

    def throw(self, exc):
        self.log.append(("throw", type(exc).__name__ if isinstance(exc, BaseException) else exc.__name__))
        return "recovered"

    def close(self):
        self.log.append(("close",))


class Bare:
    def __init__(self):
        self.items = [1, 2, 3]

    def __iter__(self):
        return self

    def __next__(self):
        if not self.items:
            raise StopIteration(99)
        return self.items.pop(0)


def outer(delegate):
    result = yield from delegate
    yield ("result", result)


e = Echo(3)
g = outer(e)
print(next(g), g.send("a"), g.send(None), g.throw(ValueError("v")), next(g))
print(e.log)
e2 = Echo(5)
g2 = outer(e2)
next(g2)
g2.close()
print(e2.log)
g3 = outer(Bare())
print(next(g3), g3.send(None), next(g3), next(g3))
g4 = outer(Bare())
next(g4)
try:
    g4.throw(KeyError("k"))
except KeyError as k:
    print("raised in the delegating generator:", k.args)
g5 = outer(Bare())
next(g5)
try:
    g5.send(5)
except AttributeError:
    print("sending a value needs send()")
print(list(outer(iter([7, 8]))), list(outer(range(2))), list(outer("ab")))
