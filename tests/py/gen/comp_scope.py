# Comprehension variables stay inside the comprehension's own scope.
x = "outer"
print([x for x in range(3)], x)
print({x: x for x in "ab"}, x)


def f():
    y = 10
    values = [y + i for i in range(3)]
    try:
        i
    except NameError:
        print("i is not bound in f")
    return values


print(f())


class C:
    base = 5
    # The outermost iterable is evaluated in the class body; the rest is not.
    doubled = [v * 2 for v in range(base)]
    try:
        shifted = [v + base for v in range(2)]
    except NameError:
        shifted = "NameError"


print(C.doubled, C.shifted)


def g():
    fs = [lambda: i for i in range(3)]
    return [h() for h in fs]


print(g())


def nested_closure():
    n = 2
    return [[n * a * b for b in range(2)] for a in range(3)]


print(nested_closure())
