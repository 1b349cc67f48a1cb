# const() definitions: the value is used wherever the name is read, folded
# expressions included. CPython has no such marker, so an identity stands in.
try:
    from ombrelang import const
except ImportError:
    def const(x):
        return x

SIZE = const(16)
MASK = const(SIZE - 1)
SHIFTED = const(1 << 4 | 3)
NAME = const("label")
PAIR = const((1, 2))
BIG = const(2 ** 40)
NEG = const(-7)
ANNOTATED: int = const(5)


def use():
    return SIZE * 2, MASK & 0xFF, SHIFTED, NAME, PAIR, BIG, NEG, ANNOTATED


print(use())
print([MASK for _ in range(2)], SIZE in (16, 32), -SIZE)
print(const(42), const("runtime"))


class K:
    LIMIT = const(3)

    def over(self, n):
        return n > LIMIT_GLOBAL


LIMIT_GLOBAL = const(10)
print(K.LIMIT, K().over(11))
