# Equality against identity: membership, index and count use ==, "is" and id() use identity.
class Temperature:
    instances = 0
    def __init__(self, c):
        self.c = c
        Temperature.instances += 1
    def __repr__(self): return "T(%d)" % self.c
    def __eq__(self, o): return isinstance(o, Temperature) and self.c == o.c
a = Temperature(1)
b = Temperature(1)
lst = [a]
print(b in lst, any(x is b for x in lst), lst.index(b), lst.count(Temperature(1)))
print(id(a) == id(a), id(a) != id(b), a is not b)
