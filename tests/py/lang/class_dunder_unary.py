# Unary special methods and conversions.
class Num:
    def __init__(self, v):
        self.v = v

    def __neg__(self):
        return Num(-self.v)

    def __pos__(self):
        return Num(abs(self.v))

    def __invert__(self):
        return Num(~self.v)

    def __abs__(self):
        return abs(self.v)

    def __int__(self):
        return int(self.v)

    def __float__(self):
        return float(self.v)

    def __bool__(self):
        return self.v != 0

    def __len__(self):
        return 3

    def __repr__(self):
        return "Num(%r)" % self.v


n = Num(-5)
print(-n, +n, ~n, abs(n), int(Num(7)), float(Num(2)), bool(n), bool(Num(0)), len(n))
print(-(-n), [~Num(0)], not Num(0))
