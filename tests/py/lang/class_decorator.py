# Class decorators and decorators that add methods.
registry = {}


def register(cls):
    registry[cls.__name__] = cls
    return cls


def with_repr(cls):
    def __repr__(self):
        fields = ", ".join("%s=%r" % (k, self.__dict__[k]) for k in sorted(self.__dict__))
        return "%s(%s)" % (type(self).__name__, fields)

    cls.__repr__ = __repr__
    return cls


@register
@with_repr
class Point:
    def __init__(self, x, y):
        self.x, self.y = x, y


@register
class Other:
    pass


print(sorted(registry), Point(1, 2), registry["Point"] is Point)


def add_method(name, value):
    def deco(cls):
        setattr(cls, name, lambda self: value)
        return cls

    return deco


@add_method("answer", 42)
@add_method("question", "?")
class Q:
    pass


q = Q()
print(q.answer(), q.question())
