# Multiple inheritance where the search order is not ambiguous.
class Walker:
    def move(self):
        return "walk"

    def legs(self):
        return 2


class Swimmer:
    def move(self):
        return "swim"

    def fins(self):
        return 1


class Duck(Walker, Swimmer):
    pass


class Fish(Swimmer, Walker):
    def legs(self):
        return 0


d = Duck()
f = Fish()
print(d.move(), d.legs(), d.fins())
print(f.move(), f.legs(), f.fins())
print(isinstance(d, Walker), isinstance(d, Swimmer), issubclass(Fish, Walker))


class Named:
    def __init__(self):
        self.name = "named"


class Counted:
    total = 0

    def count(self):
        Counted.total += 1
        return Counted.total


class Thing(Named, Counted):
    def __init__(self):
        Named.__init__(self)


t = Thing()
print(t.name, t.count(), t.count(), Thing.total)
print(len(Thing.__bases__), Thing.__bases__[0].__name__, Thing.__bases__[1].__name__)
