# A const() name starting with an underscore stores nothing at run time:
# the name exists only for the compiler. CPython would store it, so the
# expectation is written out.
from ombrelang import const

_HIDDEN = const(3)
SHOWN = const(4)
print(_HIDDEN + SHOWN)
print("_HIDDEN" in globals(), "SHOWN" in globals())


def f():
    return _HIDDEN * 2


print(f())
try:
    exec("print(_HIDDEN)")
except NameError:
    print("NameError: exec compiles apart and knows no _HIDDEN")
