# Traceback objects move between exceptions and can be cleared; a derived
# StopIteration keeps its value and, raised inside a generator, becomes the
# RuntimeError of a generator that raised StopIteration; the cause and
# context of a derived exception read back like those of a native one.
class MyStop(StopIteration):
    pass


print(MyStop(4).value, StopIteration(1, 2).value)


def g():
    yield 1
    raise MyStop(9)


try:
    for x in g():
        pass
    print("loop ended")
except Exception as ex:
    print(type(ex).__name__, ex)
try:
    1/0
except ZeroDivisionError as z:
    tb = z.__traceback__
    print(type(tb).__name__, repr(tb).startswith("<traceback object at 0x"))
    k = KeyError("k")
    k.__traceback__ = tb
    print(k.__traceback__ is tb)
    k.__traceback__ = None
    print(k.__traceback__)


class Chained(Exception):
    pass


try:
    try:
        raise ValueError("v")
    except ValueError as v:
        raise Chained("c") from v
except Chained as c:
    print(type(c.__cause__).__name__, type(c.__context__).__name__, c.__suppress_context__)
    c.__cause__ = None
    print(c.__cause__, c.__suppress_context__)
