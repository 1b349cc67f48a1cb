# Class construction that recurses: __init__ and __new__ making instances of
# their own class, a metaclass-free class factory calling itself, super()
# chains that loop, and instances whose __del__-free __init__ reads
# attributes through a recursive __getattr__.
from _deep import report


class Grows:
    def __init__(self):
        self.child = Grows()


class NewLoop:
    def __new__(cls):
        return NewLoop()


class GetInInit:
    def __init__(self):
        self.v = self.w

    def __getattr__(self, name):
        return getattr(self, name + "x")


def factory(n):
    return type("C%d" % n, (factory(n + 1),), {})


class Base:
    def run(self):
        return self.run()


class Loop(Base):
    def run(self):
        return super().run()


class ListSub(list):
    def __init__(self, items):
        super().__init__(ListSub(items))


report([("__init__", Grows), ("__new__", NewLoop), ("__getattr__ in __init__", GetInInit),
        ("type() factory", lambda: factory(0)), ("super chain", lambda: Loop().run()),
        ("list subclass", lambda: ListSub([1]))])
print("after:", type(Grows).__name__, len(ListSub.__bases__), Loop.__bases__[0].__name__)
