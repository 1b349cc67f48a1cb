# In-place operators on targets that are properties, subscripts of classes
# with __getitem__/__setitem__, and list items: each target is read once and
# written once, and the written value is the in-place method's result (None
# included) or the plain operator's new object.
class Acc:
    def __init__(self):
        self.n = []

    def __iadd__(self, o):
        self.n.append(o)


class Box:
    def __init__(self):
        self._v = 1
        self.items = {"k": Acc()}

    @property
    def v(self):
        return self._v

    @v.setter
    def v(self, x):
        print("set v", x)
        self._v = x


class Seq:
    def __init__(self):
        self.d = {}

    def __getitem__(self, k):
        print("get", k)
        return self.d.get(k, 0)

    def __setitem__(self, k, v):
        print("set", k, v)
        self.d[k] = v


class N:
    def __init__(self, v):
        self.v = v

    def __add__(self, o):
        return N(self.v + o)

    def __repr__(self):
        return "N(%r)" % self.v


b = Box()
b.v += 5
b.v *= 2
print(b.v)
b.items["k"] += 3
print(b.items["k"])
s = Seq()
s[1] += 10
s["a"] -= 1
print(sorted(s.d.items(), key=repr))
x = N(1)
y = x
x += 2
print(x, y, x is y)
lst = [N(1)]
lst[0] += 5
print(lst)
