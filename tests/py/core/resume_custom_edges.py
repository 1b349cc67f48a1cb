# Edges of delegating to plain iterators: closing, and throwing GeneratorExit,
# into a delegation whose iterator has no close(); a StopIteration thrown in
# becomes the RuntimeError of a generator that raised StopIteration; a
# StopIteration raised by the iterator's throw() or send() ends the
# delegation with its value.
class It:
    def __init__(self):
        self.n = 0

    def __iter__(self):
        return self

    def __next__(self):
        self.n += 1
        if self.n > 5:
            raise StopIteration
        return self.n


class Odd:
    def __iter__(self):
        return self

    def __next__(self):
        return 1

    def throw(self, e):
        raise StopIteration(7)


class SendOnly:
    def __iter__(self):
        return self

    def __next__(self):
        return "n"

    def send(self, v):
        raise StopIteration(v * 2)


def outer(make):
    r = yield from make()
    yield ("r", r)


g = outer(It)
next(g)
g.close()
print("closed")
g = outer(It)
next(g)
try:
    g.throw(GeneratorExit)
except GeneratorExit:
    print("GeneratorExit out")
g = outer(It)
next(g)
try:
    g.throw(StopIteration(3))
except RuntimeError as e:
    print("RuntimeError", e)
g = outer(Odd)
next(g)
print(g.throw(ValueError))
g = outer(SendOnly)
next(g)
print(g.send(21))
