# property: getter, setter, deleter, computed values and validation.
class Circle:
    def __init__(self, r):
        self.r = r

    @property
    def r(self):
        return self._r

    @r.setter
    def r(self, value):
        if value < 0:
            raise ValueError("negative radius")
        self._r = value

    @r.deleter
    def r(self):
        print("deleting r")
        del self._r

    @property
    def diameter(self):
        return 2 * self._r


c = Circle(3)
print(c.r, c.diameter)
c.r = 5
print(c.r, c.diameter)
try:
    c.r = -1
except ValueError as e:
    print("ValueError", e)
print(c.r)
try:
    c.diameter = 4
except AttributeError:
    print("read-only")
del c.r
print(hasattr(c, "_r"))


class Legacy:
    def get_x(self):
        return self._x * 10

    def set_x(self, v):
        self._x = v

    x = property(get_x, set_x)


o = Legacy()
o.x = 4
print(o.x, o._x)
