# Binary special methods: every arithmetic and bitwise operator, with reflections.
class R:
    def __init__(self, tag):
        self.tag = tag

    def _op(name):
        def f(self, other):
            return "%s.%s(%r)" % (self.tag, name, other)

        return f

    __add__ = _op("add")
    __sub__ = _op("sub")
    __mul__ = _op("mul")
    __truediv__ = _op("truediv")
    __floordiv__ = _op("floordiv")
    __mod__ = _op("mod")
    __pow__ = _op("pow")
    __and__ = _op("and")
    __or__ = _op("or")
    __xor__ = _op("xor")
    __lshift__ = _op("lshift")
    __rshift__ = _op("rshift")
    __radd__ = _op("radd")
    __rsub__ = _op("rsub")
    __rmul__ = _op("rmul")
    __rtruediv__ = _op("rtruediv")
    __rfloordiv__ = _op("rfloordiv")
    __rmod__ = _op("rmod")
    __rpow__ = _op("rpow")
    __rand__ = _op("rand")
    __ror__ = _op("ror")
    __rxor__ = _op("rxor")
    __rlshift__ = _op("rlshift")
    __rrshift__ = _op("rrshift")


r = R("r")
print(r + 1, r - 1, r * 1, r / 1, r // 1, r % 1, r ** 1)
print(r & 1, r | 1, r ^ 1, r << 1, r >> 1)
print(1 + r, 1 - r, 1 * r, 1 / r, 1 // r, 1 % r, 1 ** r)
print(1 & r, 1 | r, 1 ^ r, 1 << r, 1 >> r)
print("s" + r, [1] * r)
