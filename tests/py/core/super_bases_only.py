# super() searches the bases of the class it names, depth first, not the
# order of the instance's class: a mix-in's super() does not reach a sibling
# base, while a super() that names the derived class does.
class A:
    def hello(self):
        return "A.hello"


class Mixin:
    def hello(self):
        try:
            return "Mixin>" + super().hello()
        except AttributeError:
            return "Mixin (no hello above)"


class D(Mixin, A):
    def hello(self):
        return "D>" + super().hello()


class E(A, Mixin):
    def hello(self):
        return "E>" + super().hello()


print(D().hello(), E().hello(), super(Mixin, D()).__init__())
# A super object prints its type and its object.
text = repr(super(D, D()))
print(text.startswith("<super: <class 'D'>, <D object at 0x") and text.endswith(">>"), super(E, E))
