# Dicts grown from empty through every table size up to a few thousand
# keys, with deletions and re-insertions between, keys of one kind or mixed:
# str keys (all homed in the first 256 slots), small ints whose runs reach
# the table's end and wrap, negative ints, and a key that hashes through
# user code joining late. Every key must keep its own value through each
# regrowth.


class Odd:
    def __init__(self, n):
        self.n = n

    def __hash__(self):
        return self.n

    def __eq__(self, other):
        return isinstance(other, Odd) and other.n == self.n


def kinds(i):
    return {
        "str": "key%d" % i,
        "int": i * 37 % 5000 - 700,
        "wrap": 2160 - i % 40 + (i // 40) * 2161,
        "mixed": ("m%d" % i) if i % 3 else i * 13 - 400,
    }


def run(kind, n):
    d = {}
    for i in range(n):
        d[kinds(i)[kind]] = i
        if i % 7 == 3:
            d.pop(kinds(i // 2)[kind], None)
        if i % 11 == 5:
            d[kinds(i // 3)[kind]] = -i
        if kind == "mixed" and i == n // 2:
            d[Odd(5)] = "odd"
    # Each key's value weighed by its own number: a value moved to another key shows.
    weighed = sum((i + 1) * d.get(kinds(i)[kind], 0) for i in range(n + 50))
    return len(d), weighed, d.get(Odd(5)), sum(1 for k in d if k not in d)


for kind in ("str", "int", "wrap", "mixed"):
    for n in (90, 130, 700, 1300):
        print(kind, n, run(kind, n))
