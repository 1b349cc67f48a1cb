# Keyword arguments in any order, mixed with positional ones.
def describe(name, age, city="nowhere", *, sep=", "):
    return sep.join([name, str(age), city])


print(describe("ann", 30))
print(describe(age=4, name="bob"))
print(describe("cy", city="rome", age=7))
print(describe("di", 2, "oslo", sep="|"))
print(describe(sep="-", city="x", age=1, name="n"))


def only_kw(*, a, b=2):
    return a * 10 + b


print(only_kw(a=1), only_kw(b=5, a=3))


def after_star(x, *rest, flag=False, **extra):
    return x, rest, flag, sorted(extra.items())


print(after_star(1))
print(after_star(1, 2, 3, flag=True))
print(after_star(1, z=9, y=8))
