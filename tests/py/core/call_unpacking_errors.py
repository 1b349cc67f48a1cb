# Errors of * and ** arguments: a non-iterable after *, a non-mapping after
# **, keys that are not strings, a name given twice, and more arguments than
# the Python stack holds.
def f(*args, **kw):
    return args, kw


def g(a, b=1):
    return a, b


class NoKeys:
    def __getitem__(self, k):
        return k


cases = [
    ("f(*5)", lambda: f(*5)), ("f(*None)", lambda: f(*None)), ("f(**5)", lambda: f(**5)),
    ("f(**[('a', 1)])", lambda: f(**[("a", 1)])), ("f(**{1: 2})", lambda: f(**{1: 2})),
    ("f(**NoKeys())", lambda: f(**NoKeys())), ("g(1, **{'a': 2})", lambda: g(1, **{"a": 2})),
    ("g(*[1, 2, 3])", lambda: g(*[1, 2, 3])), ("g(**{'b': 2})", lambda: g(**{"b": 2})),
    ("g(*[], **{})", lambda: g(*[], **{})), ("len(*[1, 2])", lambda: len(*[1, 2])),
    ("len(**{'x': 1})", lambda: len(**{"x": 1})),
    ("f(*range(100000))", lambda: f(*range(100000))),
]
for text, fn in cases:
    try:
        print(text, "->", fn())
    except Exception as e:
        print(text, "->", type(e).__name__ + ":", e)
