# yield from over plain iterators (no send/throw/close of their own).
def over_list():
    r = yield from [1, 2]
    yield ("result", r)


g = over_list()
print(next(g))
try:
    g.send("x")
except AttributeError:
    print("AttributeError: a list iterator takes no sent value")

g = over_list()
next(g)
try:
    g.throw(ValueError("into list"))
except ValueError as e:
    print("thrown out of the delegating generator:", e)
print(list(g))

g = over_list()
next(g)
g.close()
print(list(g))


class Counter:
    def __init__(self):
        self.n = 0

    def __iter__(self):
        return self

    def __next__(self):
        self.n += 1
        if self.n > 3:
            raise StopIteration
        return self.n


def over_class():
    yield from Counter()
    yield "done"


print(list(over_class()))
