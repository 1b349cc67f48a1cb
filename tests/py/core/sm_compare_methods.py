# Rich comparisons: each operator calls its own method on the left operand;
# results are used as they are (any object) where no truth value is needed;
# != uses __ne__ when defined, else the negation of __eq__; == against an
# unrelated object without __eq__ falls back to identity.
class V:
    def __init__(self, v):
        self.v = v

    def __lt__(self, o):
        return ("lt", self.v, o.v)

    def __le__(self, o):
        return self.v <= o.v

    def __gt__(self, o):
        return self.v > o.v

    def __ge__(self, o):
        return []

    def __eq__(self, o):
        return isinstance(o, V) and self.v == o.v


class WithNe(V):
    def __ne__(self, o):
        return "ne called"


a, b = V(1), V(2)
print(a < b, a <= b, a > b, a >= b, a == V(1), a != V(1), a != b, a == 1, a != 1)
print(WithNe(1) != WithNe(1), WithNe(1) == WithNe(1))
print(sorted([V(3), V(1), V(2)], key=lambda x: x.v)[0].v, max([V(3), V(5), V(4)], key=lambda x: x.v).v)
print(bool(a >= b), [V(2)].count(V(2)), V(2) in [V(1), V(2)], [V(1), V(2)].index(V(2)))
print(1 if a < b else 0, a < b < b if False else "skip")
