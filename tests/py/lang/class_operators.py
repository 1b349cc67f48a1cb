# Arithmetic and comparison operators, reflected and in-place forms.
class Vec:
    def __init__(self, x, y):
        self.x, self.y = x, y

    def __repr__(self):
        return "Vec(%r, %r)" % (self.x, self.y)

    def __add__(self, o):
        return Vec(self.x + o.x, self.y + o.y)

    def __sub__(self, o):
        return Vec(self.x - o.x, self.y - o.y)

    def __mul__(self, k):
        return Vec(self.x * k, self.y * k)

    def __rmul__(self, k):
        return Vec(self.x * k, self.y * k)

    def __neg__(self):
        return Vec(-self.x, -self.y)

    def __eq__(self, o):
        return self.x == o.x and self.y == o.y

    def __lt__(self, o):
        return (self.x, self.y) < (o.x, o.y)

    def __abs__(self):
        return self.x * self.x + self.y * self.y


a, b = Vec(1, 2), Vec(3, 5)
print(a + b, b - a, a * 3, 2 * a, -a, abs(b))
print(a == Vec(1, 2), a != b, a < b, b < a)
print(sorted([b, a, Vec(0, 9)]))
v = a
v += b
print(v, a, v is a)
v *= 2
print(v)


class Acc:
    def __init__(self):
        self.items = []

    def __iadd__(self, x):
        self.items.append(x)
        return self


acc = Acc()
same = acc
acc += 1
acc += 2
print(acc.items, acc is same)
