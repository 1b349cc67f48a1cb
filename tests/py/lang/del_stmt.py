# del: names, list items and slices, dict keys, attributes, several targets.
x = 1
del x
print("x" in globals())
lst = list(range(10))
del lst[0]
del lst[-1]
del lst[2:4]
print(lst)
d = {"a": 1, "b": 2, "c": 3}
del d["a"], d["c"]
print(d)


class O:
    pass


o = O()
o.attr = 5
del o.attr
print(hasattr(o, "attr"))
a, b = 1, 2
del a, b
try:
    a
except NameError:
    print("a is gone")
try:
    del d["zzz"]
except KeyError:
    print("KeyError on missing key")
try:
    del o.nope
except AttributeError:
    print("AttributeError on missing attr")
nested = [[1, 2], [3, 4]]
del nested[1][0]
print(nested)


def local_del():
    v = [1]
    w = v
    del v
    return w


print(local_del())
