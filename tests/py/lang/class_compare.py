# Rich comparisons defined on the left operand.
class Version:
    def __init__(self, s):
        self.parts = tuple(int(p) for p in s.split("."))

    def __eq__(self, o):
        return self.parts == o.parts

    def __ne__(self, o):
        return self.parts != o.parts

    def __lt__(self, o):
        return self.parts < o.parts

    def __le__(self, o):
        return self.parts <= o.parts

    def __gt__(self, o):
        return self.parts > o.parts

    def __ge__(self, o):
        return self.parts >= o.parts

    def __repr__(self):
        return ".".join(str(p) for p in self.parts)


a, b, c = Version("1.2"), Version("1.10"), Version("1.2")
print(a < b, a <= c, a > b, b >= a, a == c, a != b, a != c)
print(sorted([b, a, Version("0.9")]), max(a, b), min([b, a]))
print(a < b < Version("2.0"))


class Weight:
    def __init__(self, w):
        self.w = w

    def __eq__(self, o):
        if not isinstance(o, Weight):
            return NotImplemented
        return self.w == o.w


print(Weight(1) == Weight(1), Weight(1) == 1, Weight(1) != Weight(2), Weight(2) != 2)
