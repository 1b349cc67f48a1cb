# Classes defined inside functions and other classes.
def make_class(prefix):
    class Tagged:
        def __init__(self, v):
            self.v = v

        def tag(self):
            return prefix + str(self.v)

    return Tagged


A = make_class("a-")
B = make_class("b-")
print(A(1).tag(), B(2).tag(), A is B, A.__name__)


class Outer:
    class Inner:
        value = "inner"

        def show(self):
            return self.value

    def make(self):
        return Outer.Inner()


print(Outer().make().show(), Outer.Inner.value)


def counter_class():
    count = 0

    class Counted:
        def __init__(self):
            nonlocal count
            count += 1

        @staticmethod
        def total():
            return count

    return Counted


C = counter_class()
C()
C()
print(C.total())
