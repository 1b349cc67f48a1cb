# The left operand is always asked first, also when the right operand's class
# derives from the left's and defines the reflected method: the reflected
# method is asked only when the left operand does not answer.
class A:
    def __add__(self, o):
        return "A.__add__"

    def __lt__(self, o):
        return "A.__lt__"


class B(A):
    def __radd__(self, o):
        return "B.__radd__"

    def __gt__(self, o):
        return "B.__gt__"


class C:
    def __add__(self, o):
        return NotImplemented


class D(C):
    def __radd__(self, o):
        return "D.__radd__"


print(A() + B(), B() + A(), A() < B(), C() + D(), 1 + B())
