# Descriptors: a data descriptor's __get__/__set__/__delete__ run for every
# access through an instance; a descriptor with only __get__ gives its value;
# __set_name__ tells each descriptor its name, in definition order.
class Field:
    def __set_name__(self, owner, name):
        self.name = name
        log.append("set_name " + owner.__name__ + "." + name)

    def __get__(self, obj, owner):
        if obj is None:
            return "field " + self.name
        return obj.__dict__.get("_" + self.name, "unset")

    def __set__(self, obj, value):
        log.append("set " + self.name + "=" + repr(value))
        obj.__dict__  # the members stay readable while the descriptor runs
        object.__setattr__(obj, "_" + self.name, value)

    def __delete__(self, obj):
        log.append("delete " + self.name)
        object.__delattr__(obj, "_" + self.name)


class Constant:
    def __init__(self, v):
        self.v = v

    def __get__(self, obj, owner):
        return self.v if obj is None else self.v * 2


log = []


class Record:
    first = Field()
    second = Field()
    k = Constant(21)


r = Record()
print(r.first, r.k)
r.first = 1
r.second = "two"
print(r.first, r.second, sorted(r.__dict__))
del r.first
print(r.first)
try:
    del r.first
except AttributeError:
    print("second delete fails")
print(log)
