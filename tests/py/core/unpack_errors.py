# Unpacking errors for tuples and lists (counted from their length) and for
# any other iterable (counted as items are taken), with and without a
# starred target; a failed unpacking leaves the targets as they were.
def gen(n):
    for i in range(n):
        yield i


class Seq:
    def __init__(self, n):
        self.n = n

    def __getitem__(self, i):
        if i >= self.n:
            raise IndexError
        return i


sources = [("tuple", lambda n: tuple(range(n))), ("list", lambda n: list(range(n))),
           ("generator", gen), ("range", range), ("str", lambda n: "abcdef"[:n]),
           ("getitem", Seq), ("dict", lambda n: dict.fromkeys(range(n)))]


def two(s):
    a, b = s
    return a, b


def one(s):
    (a,) = s
    return a


def star_mid(s):
    a, *m, b, c = s
    return a, m, b, c


def star_first(s):
    *m, b = s
    return m, b


for name, make in sources:
    row = []
    for target, fn, n in [("a, b", two, 1), ("a, b", two, 3), ("a,", one, 0), ("a,", one, 2),
                          ("a, *m, b, c", star_mid, 2), ("a, *m, b, c", star_mid, 3), ("*m, b", star_first, 0)]:
        try:
            row.append(target + " = " + repr(fn(make(n))))
        except ValueError as e:
            row.append(target + ": " + str(e))
    print(name + ":", " | ".join(row))
x, y = "keep", "these"
try:
    x, y = [1, 2, 3]
except ValueError:
    pass
print(x, y)
for fn in [lambda: two(5), lambda: two(None), lambda: star_mid(1.5)]:
    try:
        fn()
    except TypeError as e:
        print("TypeError:", e)
try:
    for p, q in [(1, 2), (3,)]:
        print(p, q)
except ValueError as e:
    print("loop target:", e)
