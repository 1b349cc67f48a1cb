# Descriptors: __get__ / __set__ on class attributes and __set_name__.
class Typed:
    def __set_name__(self, owner, name):
        self.name = "_" + name

    def __get__(self, obj, objtype=None):
        if obj is None:
            return self
        return getattr(obj, self.name, None)

    def __set__(self, obj, value):
        if not isinstance(value, int):
            raise TypeError("int required")
        setattr(obj, self.name, value)


class Point:
    x = Typed()
    y = Typed()

    def __init__(self, x, y):
        self.x = x
        self.y = y


p = Point(1, 2)
print(p.x, p.y, p._x, sorted(k for k in p.__dict__))
p.x = 10
print(p.x)
try:
    p.y = "no"
except TypeError as e:
    print("TypeError", e)
print(p.y, Point.x.name)


class Constant:
    def __init__(self, v):
        self.v = v

    def __get__(self, obj, objtype=None):
        return self.v * 2


class Uses:
    c = Constant(21)


print(Uses().c)
