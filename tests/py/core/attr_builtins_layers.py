# getattr, setattr, delattr and hasattr through every layer: instance
# members, class attributes, properties, the class itself and the special
# names __class__, __dict__, __name__ and __bases__.
class Base:
    cls_attr = "base"

    @property
    def prop(self):
        return "prop"


class Obj(Base):
    def __init__(self):
        self.inst = 1


o = Obj()
names = ["inst", "cls_attr", "prop", "missing", "__class__"]


def brief(v):
    return v if isinstance(v, (int, str)) else type(v).__name__


for n in names:
    print(n, hasattr(o, n), hasattr(Obj, n), brief(getattr(o, n, "dflt")), brief(getattr(Obj, n, "dflt")))
setattr(o, "cls_attr", "shadow")
print(o.cls_attr, Obj.cls_attr)
delattr(o, "cls_attr")
print(o.cls_attr)
setattr(Obj, "new", 5)
print(o.new, getattr(Obj, "new"))
delattr(Obj, "new")
print(hasattr(o, "new"))
print(o.__class__ is Obj, Obj.__class__ is type, (1).__class__ is int, type(o.__dict__).__name__)
print(hasattr(o, "__dict__"), isinstance(o.__dict__, dict), callable(o.__init__), callable(Obj.__init__))
for n in ["__name__", "__bases__"]:
    print(n, hasattr(Obj, n), hasattr(o, n))
