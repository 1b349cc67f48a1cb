# __dict__ of an instance or a class is a read-only snapshot: stores into it
# raise TypeError (no message) and later attributes do not appear in it.
class Obj:
    def __init__(self):
        self.a = 1
o = Obj()
d = o.__dict__
print(sorted(d.items()))
try:
    d["b"] = 2
    print("stored", hasattr(o, "b"))
except TypeError as e:
    print("TypeError:", e)
o.c = 3
print(sorted(d.items()), sorted(o.__dict__.items()))
class K:
    x = 1
try:
    K.__dict__["y"] = 2
except TypeError as e:
    print("TypeError:", e)
