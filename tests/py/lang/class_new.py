# __new__: custom construction, singletons, returning other types.
class Single:
    _inst = None

    def __new__(cls):
        if cls._inst is None:
            cls._inst = super().__new__(cls)
            cls._inst.inits = 0
        return cls._inst

    def __init__(self):
        self.inits += 1


a = Single()
b = Single()
print(a is b, a.inits)


class Weird:
    def __new__(cls, v):
        if v < 0:
            return "negative"
        return object.__new__(cls)

    def __init__(self, v):
        self.v = v


print(Weird(-1), Weird(3).v, type(Weird(3)).__name__)


class Tracked:
    created = []

    def __new__(cls, *args):
        obj = object.__new__(cls)
        cls.created.append(args)
        return obj

    def __init__(self, *args):
        self.args = args


Tracked(1, 2)
Tracked()
print(Tracked.created)
