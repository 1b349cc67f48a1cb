# Every binary operator between operands that no type answers: the message
# names the plain operator's method and both types, left first, also when the
# reverse operator was tried, and for in-place forms (which fall back to the
# plain operator).
class Plain:
    pass


ops = [
    ("+", lambda a, b: a + b), ("-", lambda a, b: a - b), ("*", lambda a, b: a * b),
    ("@", lambda a, b: a @ b), ("/", lambda a, b: a / b), ("//", lambda a, b: a // b),
    ("%", lambda a, b: a % b), ("**", lambda a, b: a ** b), ("<<", lambda a, b: a << b),
    (">>", lambda a, b: a >> b), ("&", lambda a, b: a & b), ("|", lambda a, b: a | b),
    ("^", lambda a, b: a ^ b), ("divmod", divmod),
]


def inplace(op):
    def run(a, b):
        x = a
        exec("x " + op + "= b", {"x": x, "b": b})
    return run


pairs = [(Plain(), 1), ("s", None), ([1], (2,)), (1.5, "x")]
for name, fn in ops:
    for a, b in pairs:
        try:
            fn(a, b)
            print(name, "answered")
        except TypeError as e:
            print(name, e)
for op in ["+", "-", "*", "@", "/", "//", "%", "**", "<<", ">>", "&", "|", "^"]:
    try:
        inplace(op)(Plain(), 2)
    except TypeError as e:
        print(op + "=", e)
# Two small ints: the operators without a small-int rule.
for fn in [lambda: 3 @ 4, lambda: 3 in 4, lambda: 3 not in 4]:
    try:
        fn()
    except TypeError as e:
        print("ints:", e)
