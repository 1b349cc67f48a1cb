# NotImplemented from a forward method hands the operation to the other operand.
class Meters:
    def __init__(self, v):
        self.v = v

    def __add__(self, o):
        if isinstance(o, Meters):
            return Meters(self.v + o.v)
        return NotImplemented

    def __radd__(self, o):
        if isinstance(o, (int, float)):
            return Meters(self.v + o)
        return NotImplemented

    def __repr__(self):
        return "%sm" % self.v


class Feet:
    def __init__(self, v):
        self.v = v

    def __add__(self, o):
        return NotImplemented

    def __radd__(self, o):
        if isinstance(o, Meters):
            return Meters(o.v + self.v * 3 // 10)
        return NotImplemented


print(Meters(1) + Meters(2), 5 + Meters(1), Meters(1) + Feet(10))
print(sum([Meters(1), Meters(2)]))
for expr in (lambda: Meters(1) + "x", lambda: Feet(1) + Feet(2), lambda: "x" + Meters(1)):
    try:
        expr()
    except TypeError:
        print("TypeError")
