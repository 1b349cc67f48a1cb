# Truth values and lengths from special methods: __bool__ wins over __len__,
# __len__ alone decides truth, neither makes an object true; the value that
# __len__ returns is checked, and bool() of the result of __bool__ is taken.
class Len:
    def __init__(self, n):
        self.n = n

    def __len__(self):
        return self.n


class Bool:
    def __init__(self, b):
        self.b = b

    def __bool__(self):
        return self.b


class Both(Len):
    def __bool__(self):
        return True


class Neither:
    pass


for o in [Len(0), Len(3), Bool(False), Bool(True), Both(0), Neither()]:
    print(type(o).__name__, bool(o), not o, "yes" if o else "no", (o and 1) is o, (o or 2) is o, len(o) if hasattr(o, "__len__") else "-")
print([x.n for x in filter(None, [Len(0), Len(2), Len(0), Len(1)])])
print(any([Len(0), Bool(False)]), all([Len(1), Bool(True), Neither()]))

count = 0
while Len(3 - count):
    count += 1
print("loop ran", count)
