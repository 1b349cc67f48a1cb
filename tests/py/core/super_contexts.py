# super() inside a generator method, and the explicit form inside a lambda
# and a nested function of a method.
class A:
    def items(self):
        return [1, 2]

    def name(self):
        return "A"


class B(A):
    def items(self):
        for x in super().items():
            yield x * 10

    def lam(self):
        f = lambda: super(B, self).name()
        return f()

    def inner(self):
        def g():
            return super(B, self).name()
        return g()


b = B()
print(list(b.items()), b.lam(), b.inner())
