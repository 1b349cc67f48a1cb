# Class and instance attributes: lookup order, shadowing, shared mutables.
class Config:
    level = 1
    tags = []

    def __init__(self, name):
        self.name = name


a = Config("a")
b = Config("b")
print(a.level, b.level, Config.level)
a.level = 5
print(a.level, b.level, Config.level)
Config.level = 9
print(a.level, b.level)
a.tags.append("shared")
print(b.tags, Config.tags is a.tags)
del a.level
print(a.level)
a.extra = [1, 2]
print(a.extra, hasattr(b, "extra"), getattr(b, "extra", "none"))
setattr(b, "extra", "set")
print(b.extra)
delattr(b, "extra")
print(hasattr(b, "extra"))
print(sorted(k for k in a.__dict__))
Config.new_attr = "late"
print(b.new_attr)
try:
    a.missing
except AttributeError:
    print("AttributeError")
