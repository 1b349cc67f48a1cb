# Properties are inherited and can be overridden.
class Base:
    def __init__(self):
        self._v = 1

    @property
    def value(self):
        return self._v

    @property
    def label(self):
        return "base:" + str(self.value)


class Doubled(Base):
    @property
    def value(self):
        return self._v * 2


class Settable(Base):
    @Base.value.setter
    def value(self, v):
        self._v = v


print(Base().label, Doubled().label, Doubled().value)
s = Settable()
s.value = 7
print(s.value, s.label)
try:
    b = Base()
    b.value = 3
except AttributeError:
    print("AttributeError: no setter")
print(type(Base.__dict__["value"]).__name__)
