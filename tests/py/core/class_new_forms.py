# __new__ through super(): a plain class's super().__new__(cls) is object's,
# which makes the instance; a class derived from list gets its native part
# from super().__init__ afterwards; built-in types have no __new__ of their
# own, so super().__new__(cls, value) reaches object's and is refused.
class Single:
    _inst = None

    def __new__(cls, *a):
        if cls._inst is None:
            cls._inst = super().__new__(cls)
        return cls._inst

    def __init__(self, v):
        self.v = v


a = Single(1)
b = Single(2)
print(a is b, a.v)


class L(list):
    def __new__(cls, *a):
        return super().__new__(cls)

    def __init__(self, *a):
        super().__init__(a)


print(L(1, 2, 3), type(L()).__name__)


class Pos(int):
    def __new__(cls, v):
        return super().__new__(cls, abs(v))


for text, fn in [("Pos(-5)", lambda: Pos(-5)), ("int.__new__", lambda: int.__new__),
                 ("object.__new__(Pos)", lambda: type(object.__new__(Pos)).__name__)]:
    try:
        print(text, "->", fn())
    except (TypeError, AttributeError) as e:
        print(text, "->", type(e).__name__ + ":", e)
