# staticmethod and classmethod reached from instances, from classes, from
# subclasses and through super(); a classmethod receives the class it is
# called on; both can be wrapped around any callable.
class Shape:
    sides = 0

    @classmethod
    def make(cls, *args):
        return cls(*args) if args else cls.__name__

    @staticmethod
    def area_of(w, h):
        return w * h

    @classmethod
    def describe(cls):
        return "%s with %d sides" % (cls.__name__, cls.sides)

    double = staticmethod(lambda v: v * 2)
    named = classmethod(lambda cls: cls.__name__)

    def __init__(self, *args):
        self.args = args


class Square(Shape):
    sides = 4

    @classmethod
    def describe(cls):
        return "square: " + super().describe()

    @staticmethod
    def area_of(w, h=None):
        return Shape.area_of(w, w if h is None else h)


s = Square(2)
print(Shape.make(), Square.make(), s.make(), Square.make(1, 2).args, type(s.make(3)).__name__)
print(Shape.area_of(2, 3), s.area_of(3), Square.area_of(2, 5), Shape().area_of(1, 1))
print(Shape.describe(), Square.describe(), s.describe(), super(Square, s).describe())
print(Shape.double(4), s.double(5), Square.named(), s.named(), Shape().named())
sm = Shape.__dict__["area_of"]
cm = Shape.__dict__["make"]
print(type(sm).__name__, type(cm).__name__, callable(Square.make))
for fn in [lambda: Shape.area_of(1), lambda: s.area_of()]:
    try:
        fn()
    except TypeError:
        print("TypeError")
