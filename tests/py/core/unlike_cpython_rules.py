# Rules of this system that CPython does not share, kept on purpose: order
# comparisons and divmod ask the left operand only; formatting never calls
# __format__; object's __new__ takes the class alone and object has no
# __init__ to refuse arguments; bytearray ignores its encoding argument; a
# list iterator reads by index, so an exhausted one sees later appends;
# unbound native methods take only the exact type; __int__ must give an int;
# '#' does not keep a float's trailing zeros; floats print the shortest text
# that reads back as the same 30-bit word; unhexlify skips whitespace as
# bytes.fromhex does.
import binascii


def show(label, f):
    try:
        print(label, repr(f()))
    except Exception as e:
        print(label, type(e).__name__, e)


class Answers:
    def __gt__(self, other):
        return "gt"

    def __rdivmod__(self, other):
        return "rdivmod"

    def __format__(self, spec):
        return "formatted"

    def __str__(self):
        return "as str"

    def __int__(self):
        return "not an int"


class Items(list):
    def __new__(cls, items, extra):
        return super().__new__(cls, items)


class Bare:
    pass


class Bag(set):
    pass


a = [1]
it = iter(a)
print(list(it))
a.append(2)
x = Answers()
for label, f in [
    ("1 < x", lambda: 1 < x),
    ("divmod", lambda: divmod(1, x)),
    ("f-string", lambda: f"{x}"),
    ("f-string spec", lambda: f"{x:>9}"),
    ("format", lambda: "{}".format(x)),
    ("format spec", lambda: "{:>9}".format(x)),
    ("list __new__ extra", lambda: Items([1], 2)),
    ("object arguments", lambda: type(Bare(42)).__name__),
    ("bytearray latin-1", lambda: bytearray("\xe9", "latin-1")),
    ("bytes latin-1", lambda: bytes("\xe9", "latin-1")),
    ("exhausted iterator", lambda: list(it)),
    ("difference_update", lambda: set.difference_update(Bag([1, 2]), {1})),
    ("int of str __int__", lambda: int(x)),
    ("%#.3g", lambda: "%#.3g" % 1500.0),
    ("{:#.3g}", lambda: "{:#.3g}".format(1.0)),
    ("unhexlify spaces", lambda: binascii.unhexlify(" " * 10)),
    ("unhexlify split pair", lambda: binascii.unhexlify("0 1")),
]:
    show(label, f)
for f in [16777215.0, 12345678.0, 0.1, 1 / 3]:
    print(f, float(repr(f)) == f)
