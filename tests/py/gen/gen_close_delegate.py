# close() of a generator delegating to one that ignores GeneratorExit, and to
# one that turns it into another exception; throw() of an exception class with
# a separate value.
def ignores():
    try:
        yield 1
    except GeneratorExit:
        yield "ignored"


def outer(inner):
    yield from inner


g = outer(ignores())
next(g)
try:
    g.close()
except RuntimeError as e:
    print("RuntimeError:", e)


def converts():
    try:
        yield 1
    except GeneratorExit:
        raise KeyError("converted")


g = outer(converts())
next(g)
try:
    g.close()
except KeyError:
    print("KeyError from close")


def echo():
    while True:
        try:
            yield
        except ValueError as e:
            print("got", type(e).__name__, e.args)


g = echo()
next(g)
g.throw(ValueError, ValueError("explicit value"))
g.throw(ValueError("instance"))
g.throw(ValueError)
g.close()
print("done")
