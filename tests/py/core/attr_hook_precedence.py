# Which hook answers: a store to a property or data descriptor goes to its
# setter before __setattr__ is asked; special methods are looked up on the
# class, never on the instance; __getattr__ answers every ordinary missing
# name, __getitem__ included, so such an instance iterates through it.
class Logged:
    def __setattr__(self, name, value):
        log.append("__setattr__ " + name)

    @property
    def p(self):
        return "p"

    @p.setter
    def p(self, value):
        log.append("property setter")


class Data:
    def __get__(self, obj, owner):
        return "data"

    def __set__(self, obj, value):
        log.append("descriptor __set__")


class WithData(Logged):
    d = Data()


log = []
w = WithData()
w.p = 1
w.d = 2
w.other = 3
print(log)


class Plain:
    pass


o = Plain()
o.__len__ = lambda: 5
try:
    len(o)
except TypeError as e:
    print("TypeError:", e)


class Anything:
    def __getattr__(self, name):
        if name == "__getitem__":
            def item(i):
                if i > 2:
                    raise IndexError
                return i * 10
            return item
        return lambda *args: name


a = Anything()
print(list(a), a.whatever(), a.__len__())
try:
    a + 1
except TypeError as e:
    print("TypeError:", e)


# A property found on the class is a hit even when its getter raises
# AttributeError: __getattr__ is asked only when nothing was found.
class Guarded:
    @property
    def p(self):
        raise AttributeError("from the getter")

    def __getattr__(self, name):
        return "fallback " + name


try:
    print(Guarded().p)
except AttributeError as e:
    print("AttributeError:", e)
print(Guarded().q)
