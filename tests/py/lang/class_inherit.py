# Single inheritance: overriding, extending, isinstance and issubclass.
class Shape:
    sides = 0

    def __init__(self, name):
        self.name = name

    def area(self):
        return 0

    def describe(self):
        return "%s with %d sides, area %s" % (self.name, self.sides, self.area())


class Rect(Shape):
    sides = 4

    def __init__(self, w, h):
        Shape.__init__(self, "rect")
        self.w, self.h = w, h

    def area(self):
        return self.w * self.h


class Square(Rect):
    def __init__(self, s):
        super().__init__(s, s)
        self.name = "square"


class Tri(Shape):
    sides = 3


shapes = [Rect(2, 3), Square(4), Tri("tri"), Shape("blob")]
for s in shapes:
    print(s.describe())
sq = shapes[1]
print(isinstance(sq, Square), isinstance(sq, Rect), isinstance(sq, Shape), isinstance(sq, Tri))
print(issubclass(Square, Shape), issubclass(Shape, Square), issubclass(Tri, (Rect, Shape)))
print(isinstance(sq, (int, Tri)), isinstance(3, (str, int)))
print(type(sq) is Square, type(sq) == Rect)
print(Square.__bases__ == (Rect,), Shape.__bases__ == (object,))
print(Square.__name__, Square.sides)
