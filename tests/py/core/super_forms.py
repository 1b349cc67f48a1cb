# super() in its forms: without arguments in methods, class methods and
# properties; with explicit (class, instance) and (class, class) arguments
# that skip levels; reaching object's __init__; and attribute (not only
# method) look-ups through super.
class A:
    tag = "A.tag"

    def __init__(self):
        self.trail = ["A"]

    def hello(self):
        return "A.hello"

    @classmethod
    def kind(cls):
        return "A.kind(" + cls.__name__ + ")"

    @property
    def prop(self):
        return "A.prop"


class B(A):
    tag = "B.tag"

    def __init__(self):
        super().__init__()
        self.trail.append("B")

    def hello(self):
        return "B>" + super().hello()

    @classmethod
    def kind(cls):
        return "B>" + super().kind()

    @property
    def prop(self):
        return "B>" + super().prop


class C(B):
    def __init__(self):
        super(B, self).__init__()
        self.trail.append("C skipped B")

    def hello(self):
        return "C>" + super().hello() + "|" + super(B, self).hello()

    def tags(self):
        return super().tag, super(B, self).tag, super(C, C).tag


class Root:
    def __init__(self):
        super().__init__()
        self.ok = True


c = C()
print(c.trail, c.hello(), C.kind(), c.kind(), c.prop, c.tags())
print(B().trail, Root().ok, super(C, C).kind(), super(B, C).hello(c))


for bad in [lambda: super(1, c), lambda: super(C, 1), lambda: super(C, A())]:
    try:
        bad()
    except TypeError:
        print("TypeError")
