# A registry of subclasses filled by a class-method decorator; abstract methods that raise.
class Shape:
    registry = {}
    @classmethod
    def register(cls, name):
        def deco(sub):
            cls.registry[name] = sub
            return sub
        return deco
    @classmethod
    def make(cls, name, *args):
        return cls.registry[name](*args)
    def area(self):
        raise NotImplementedError("area of " + type(self).__name__)
@Shape.register("sq")
class Square(Shape):
    def __init__(self, s):
        self.s = s
    def area(self):
        return self.s ** 2
@Shape.register("rect")
class Rect(Shape):
    def __init__(self, w, h):
        self.w, self.h = w, h
    def area(self):
        return self.w * self.h
@Shape.register("blob")
class Blob(Shape):
    pass
for args in (("sq", 3), ("rect", 2, 5), ("blob",), ("circle", 1)):
    try:
        s = Shape.make(*args)
        print(args[0], s.area())
    except NotImplementedError as e:
        print("NotImplementedError:", e)
    except KeyError as e:
        print("unknown shape", e.args[0])
print(sorted(Shape.registry), issubclass(Shape.registry["sq"], Shape))
