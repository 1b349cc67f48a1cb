# Annotations are never evaluated: a bare annotation binds nothing (in a
# function it makes the name local), an annotated assignment just assigns.
# CPython evaluates module-level annotations, so the expectation is written
# out.
x: undefined_name = 1
y: also_undefined
print(x, "y" in globals())


def f():
    z: int
    try:
        return z
    except NameError as e:
        return "NameError: " + str(e)


def g(a: int, b: "str" = "s") -> list:
    v: float = a * 2
    return [v, b]


print(f(), g(3))


class C:
    attr: int = 5
    other: int


print(C.attr, hasattr(C, "other"))
