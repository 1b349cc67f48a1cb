# yield from passes values, sends and throws through to the delegate.
def inner():
    got = yield "inner-1"
    print("inner got", got)
    try:
        got = yield "inner-2"
    except ValueError as e:
        print("inner caught", e)
        got = "recovered"
    return got


def outer():
    r = yield from inner()
    print("outer got", r)
    yield from [10, 20]
    yield from range(2)
    yield from "ab"
    yield from (x * x for x in range(3))
    return "outer done"


g = outer()
print(next(g))
print(g.send("s1"))
print(g.throw(ValueError("t1")))
rest = []
while True:
    try:
        rest.append(next(g))
    except StopIteration as e:
        print(rest, e.value)
        break


def delegating_to_iter():
    yield from iter([1, 2, 3])


print(list(delegating_to_iter()))


def not_iterable():
    yield from 5


try:
    list(not_iterable())
except TypeError:
    print("TypeError for non-iterable")
