# Attribute look-up searches the bases depth first, left to right.
class A:
    who = "A"

    def hello(self):
        return "A.hello"


class B(A):
    pass


class C(A):
    who = "C"

    def hello(self):
        return "C.hello"


class D(B, C):
    pass


d = D()
print(d.who, d.hello())


class E(C, B):
    pass


print(E().who, E().hello())
print(isinstance(d, A), isinstance(d, C), issubclass(D, A))
