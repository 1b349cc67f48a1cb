# super(): chains through several levels, in methods other than __init__.
class Base:
    def __init__(self):
        self.log = ["Base"]

    def greet(self):
        return "base"

    def chain(self, n):
        return [n]


class Mid(Base):
    def __init__(self):
        super().__init__()
        self.log.append("Mid")

    def greet(self):
        return "mid+" + super().greet()

    def chain(self, n):
        return super().chain(n + 1) + [n]


class Leaf(Mid):
    def __init__(self):
        super().__init__()
        self.log.append("Leaf")

    def greet(self):
        return "leaf+" + super().greet()

    def chain(self, n):
        return super().chain(n + 1) + [n]


x = Leaf()
print(x.log, x.greet(), x.chain(0))
print(super(Leaf, x).greet(), super(Mid, x).greet())


class WithArgs(Base):
    def __init__(self, a, *rest, k=None):
        super().__init__()
        self.a, self.rest, self.k = a, rest, k


w = WithArgs(1, 2, 3, k="kw")
print(w.log, w.a, w.rest, w.k)


class ClassM(Base):
    @classmethod
    def make(cls):
        obj = cls()
        obj.log.append(cls.__name__)
        return obj


print(ClassM.make().log)
