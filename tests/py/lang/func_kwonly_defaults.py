# Keyword-only parameters with and without defaults, with *args and **kwargs.
def f(a, b=2, *args, c, d=4, **kw):
    return (a, b, args, c, d, sorted(kw.items()))


print(f(1, c=3))
print(f(1, 5, 6, 7, c=3, d=8, e=9))
print(f(c=0, a=1))
print(f(*[1, 2, 3], **{"c": 3, "z": 26}))


def g(*, x=1, y):
    return x, y


print(g(y=2), g(x=3, y=4), g(**{"y": 0}))



def options(name, *, verbose=False, level=0):
    return "%s v=%s l=%d" % (name, verbose, level)


print(options("a"), options("b", level=3), options("c", verbose=True, level=1))
errors = 0
for call in (lambda: g(1), lambda: options("x", True), lambda: g(x=1)):
    try:
        call()
    except TypeError:
        errors += 1
print("TypeErrors", errors)
