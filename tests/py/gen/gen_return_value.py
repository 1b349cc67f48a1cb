# A generator's return value travels in StopIteration and out of yield from.
def gen(r):
    yield 1
    return r


for r in (None, 0, "x", (1, 2), [3]):
    g = gen(r)
    next(g)
    try:
        next(g)
    except StopIteration as e:
        print(repr(r), repr(e.value), e.args)


def outer():
    a = yield from gen("inner result")
    b = yield from gen(None)
    return (a, b)


g = outer()
print(list(g))
g = outer()
for _ in g:
    pass
try:
    next(g)
except StopIteration as e:
    print("finished again", e.value, e.args)


def empty():
    return 7
    yield


try:
    next(empty())
except StopIteration as e:
    print("empty", e.value)
