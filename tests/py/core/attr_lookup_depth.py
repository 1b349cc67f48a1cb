# Look-up through chains of bases: the nearest definition wins, bases are
# searched left to right, a name defined only deep in the first base is found
# before a shallow one in the second (which holds for both orders when the
# deep one is not shared), and class attributes are reached from instances,
# from classes and from bound methods' self.
class A:
    x = "A.x"

    def who(self):
        return "A.who"


class B(A):
    y = "B.y"


class C:
    x = "C.x"
    y = "C.y"
    z = "C.z"

    def who(self):
        return "C.who"


class D(B, C):
    pass


class E(C, B):
    pass


class F(D):
    def who(self):
        return "F.who+" + super().who()


for cls in (D, E, F):
    o = cls()
    print(cls.__name__, o.x, o.y, o.z, o.who(), cls.x, cls.__bases__ == cls.__bases__)
print([c.__name__ for c in D.__bases__], [c.__name__ for c in F.__bases__])
print(issubclass(F, A), issubclass(F, C), isinstance(F(), (int, C)), issubclass(E, (int, str)))
