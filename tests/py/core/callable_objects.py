# Functions, closures and bound methods as objects: names, module globals,
# the printed form, equality and hashing of bound methods, attributes passed
# through to the function, and built-in functions that have no attributes.
def plain():
    return 1


def outer():
    v = 2

    def inner():
        return v
    return inner


class K:
    def m(self):
        return self


a, b = K(), K()
inner = outer()
print(plain.__name__, inner.__name__, (lambda: 0).__name__, K.m.__name__, a.m.__name__)
print(plain.__globals__ is globals(), inner.__globals__ is globals())
print(repr(plain).startswith("<function plain at 0x"), repr(a.m) == repr(a.m))
print(a.m == a.m, a.m != a.m, a.m == b.m, a.m == K.m, hash(a.m) == hash(a.m), {a.m: 1}.get(a.m))
print(type(plain).__name__, type(inner).__name__, type(a.m).__name__, type(len).__name__, type([].append).__name__)
for text, fn in [("len.__name__", lambda: len.__name__), ("[].append.__name__", lambda: [].append.__name__),
                 ("plain.__doc__", lambda: plain.__doc__), ("plain.x = 1", lambda: setattr(plain, "x", 1)),
                 ("a.m.__self__", lambda: a.m.__self__), ("a.m < b.m", lambda: a.m < b.m)]:
    try:
        print(text, "->", fn())
    except (AttributeError, TypeError) as e:
        print(text, "->", type(e).__name__ + ":", e)
m = a.m
print(m() is a, K.m(b) is b, callable(m), callable(K.m), callable(len))
