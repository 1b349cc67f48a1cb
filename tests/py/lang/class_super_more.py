# super() in properties, class methods, static contexts and overridden special methods.
class Base:
    def __init__(self, v):
        self.v = v

    @property
    def info(self):
        return "base(%d)" % self.v

    @classmethod
    def build(cls, v):
        return cls(v)

    def __repr__(self):
        return "Base"

    def __eq__(self, o):
        return self.v == o.v


class Child(Base):
    def __init__(self, v, w):
        super().__init__(v)
        self.w = w

    @property
    def info(self):
        return "child/" + super().info

    @classmethod
    def build(cls, v):
        obj = super().build(v)
        return obj

    def __repr__(self):
        return "Child<" + super().__repr__() + ">"

    def __eq__(self, o):
        return super().__eq__(o) and self.w == o.w


class Leaf(Child):
    def __init__(self, v):
        super().__init__(v, v * 2)


c = Child(1, 2)
print(c.info, repr(c), c == Child(1, 2), c == Child(1, 3))
l = Leaf(5)
print(l.info, l.w, repr(l))
try:
    Child.build(1)
except TypeError:
    print("TypeError: build passes one argument to Child")
print(type(Leaf.build(3)).__name__)
