class Animal:
    kind = "animal"

    def __init__(self, name):
        self.name = name

    def speak(self):
        return self.name + " makes a sound"

    def __repr__(self):
        return "Animal(%r)" % self.name


class Dog(Animal):
    def speak(self):
        return super().speak() + ": woof"


d = Dog("rex")
print(d.speak(), d.kind, isinstance(d, Animal), type(d).__name__)
print([Animal("a"), Dog("b")])


class Point:
    def __init__(self, x, y):
        self.x, self.y = x, y

    def __add__(self, other):
        return Point(self.x + other.x, self.y + other.y)

    def __eq__(self, other):
        return (self.x, self.y) == (other.x, other.y)

    @property
    def norm1(self):
        return abs(self.x) + abs(self.y)


p = Point(1, 2) + Point(3, -4)
print(p.x, p.y, p.norm1, p == Point(4, -2))
