# Closing or throwing into a delegating generator reaches the innermost one.
def leaf(tag):
    try:
        yield tag
        yield tag + "!"
    finally:
        print("leaf finally", tag)


def middle():
    try:
        yield from leaf("x")
    finally:
        print("middle finally")


g = middle()
print(next(g))
g.close()
print("closed")

g = middle()
print(next(g))
try:
    g.throw(KeyError("k"))
except KeyError as e:
    print("KeyError out", type(e).__name__)


def swallowing():
    try:
        yield 1
    except IndexError:
        yield "swallowed"


def top():
    v = yield from swallowing()
    yield ("after", v)


g = top()
next(g)
print(g.throw(IndexError))
print(next(g))
