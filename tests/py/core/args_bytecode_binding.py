# Binding the arguments of Python functions: every binding error, for plain
# functions, methods (self is a positional slot), lambdas, generator
# functions (the error comes at the call, before any item) and classes.
def f(a, b=2):
    return a, b


def kwonly(a, *, b):
    return a, b


def kwonly_default(a, *, b=1, c):
    return a, b, c


def three(a, b, c=1):
    return a, b, c


def star(a, *rest):
    return a, rest


def starstar(a, **kw):
    return a, sorted(kw.items())


def gen(a, b):
    yield a


class K:
    def m(self, x):
        return x

    def __init__(self, v):
        self.v = v


calls = [
    ("f()", lambda: f()), ("f(1, 2, 3)", lambda: f(1, 2, 3)), ("f(1, a=2)", lambda: f(1, a=2)),
    ("f(b=1)", lambda: f(b=1)), ("f(1, c=3)", lambda: f(1, c=3)), ("f(*[1, 2, 3])", lambda: f(*[1, 2, 3])),
    ("f(1, **{'b': 2, 'z': 3})", lambda: f(1, **{"b": 2, "z": 3})),
    ("kwonly(1)", lambda: kwonly(1)), ("kwonly(1, 2)", lambda: kwonly(1, 2)),
    ("kwonly(1, c=2)", lambda: kwonly(1, c=2)), ("kwonly(1, b=2, **{'b': 3})", lambda: kwonly(1, b=2, **{"b": 3})),
    ("kwonly_default(1)", lambda: kwonly_default(1)), ("kwonly_default(1, b=5)", lambda: kwonly_default(1, b=5)),
    ("kwonly_default(1, c=5)", lambda: kwonly_default(1, c=5)),
    ("three(c=2)", lambda: three(c=2)), ("three(b=2)", lambda: three(b=2)), ("three(1, c=2)", lambda: three(1, c=2)),
    ("three(1, 2, 3, 4)", lambda: three(1, 2, 3, 4)), ("three()", lambda: three()),
    ("star()", lambda: star()), ("star(1, 2, 3)", lambda: star(1, 2, 3)), ("star(1, a=2)", lambda: star(1, a=2)),
    ("starstar(1, a=2)", lambda: starstar(1, a=2)), ("starstar(a=1, b=2)", lambda: starstar(a=1, b=2)),
    ("starstar(1, **{'x': 1}, x=2)", lambda: starstar(1, **{"x": 1}, x=2)),
    ("starstar(1, 2)", lambda: starstar(1, 2)),
    ("(lambda x: x)()", lambda: (lambda x: x)()), ("(lambda: 0)(1)", lambda: (lambda: 0)(1)),
    ("(lambda *, k: k)()", lambda: (lambda *, k: k)()),
    ("gen(1)", lambda: gen(1)), ("list(gen(1, 2))", lambda: list(gen(1, 2))),
    ("K()", lambda: K()), ("K(1, 2)", lambda: K(1, 2)), ("K(w=1)", lambda: K(w=1)),
    ("K(1).m()", lambda: K(1).m()), ("K(1).m(1, 2)", lambda: K(1).m(1, 2)), ("K.m(1)", lambda: K.m(1)),
    ("K(1).m(self=1)", lambda: K(1).m(self=1)), ("K(1).m(x=4)", lambda: K(1).m(x=4)),
]
for text, fn in calls:
    try:
        print(text, "->", repr(fn()))
    except TypeError as e:
        print(text, "-> TypeError:", e)
