# property in all its forms: decorator chains with setter and deleter, the
# constructor with positional accessors, getter() replacing the getter,
# missing accessors refusing, properties seen from the class, and
# properties inherited and extended with a setter in a subclass.
class Temp:
    def __init__(self):
        self._c = 0

    @property
    def c(self):
        return self._c

    @c.setter
    def c(self, v):
        self._c = v

    @c.deleter
    def c(self):
        self._c = None

    def _get_f(self):
        return self._c * 9 // 5 + 32

    f = property(_get_f)
    only_set = property(None, lambda self, v: setattr(self, "_c", v))
    doc = property(lambda self: "doc", None, None, doc="ignored")


t = Temp()
t.c = 100
print(t.c, t.f, t.doc)
del t.c
print(t.c)
t.only_set = 5
print(t.c, type(Temp.c).__name__, isinstance(Temp.f, property))
for fn in [lambda: setattr(t, "f", 1), lambda: delattr(t, "f"), lambda: t.only_set, lambda: delattr(t, "doc")]:
    try:
        fn()
        print("allowed")
    except AttributeError:
        print("AttributeError")


class Base:
    @property
    def v(self):
        return "base"


class Child(Base):
    @Base.v.setter
    def v(self, value):
        self.stored = value


ch = Child()
ch.v = 3
print(ch.v, ch.stored, Base().v)
p = property(lambda self: 1)
q = p.getter(lambda self: 2)
print(p is q, type(q).__name__)


class Uses:
    a = p
    b = q


print(Uses().a, Uses().b)
try:
    Base().v = 1
except AttributeError:
    print("no setter in Base")
