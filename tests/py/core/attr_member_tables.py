# Attribute look-ups on instances whose member tables have every size from
# empty to past the short linear scan: methods (absent from the members),
# present and absent members, deletions leaving holes, re-added members, and
# more names than the look-up cache has entries, read in turn through many
# objects so that entries are overwritten by other keys and other tables.


class Base:
    def method(self):
        return "method of " + type(self).__name__

    def count(self):
        return len(self.__dict__)


class Node(Base):
    def name(self):
        return "node"


NAMES = ["a%d" % i for i in range(40)]


def filled(n):
    o = Node()
    for i in range(n):
        setattr(o, NAMES[i], i * 10)
    return o


objs = [filled(n) for n in range(32)]
for o in objs:
    present = [getattr(o, NAMES[i]) for i in range(o.count())]
    absent = [hasattr(o, NAMES[i]) for i in range(o.count(), 40)]
    print(o.count(), o.method(), o.name(), sum(present), any(absent))

# Holes: delete every other member, read the rest, then add them back.
for n in (9, 12, 17, 24, 25):
    o = filled(n)
    for i in range(0, n, 2):
        delattr(o, NAMES[i])
    left = [getattr(o, NAMES[i], None) for i in range(n)]
    for i in range(0, n, 2):
        setattr(o, NAMES[i], -i)
    print(n, left, [getattr(o, NAMES[i]) for i in range(n)], o.method())

# Many names through many objects: the same key in different tables and at
# different slots, read in an order that keeps replacing cache entries.
many = ["m%d" % i for i in range(300)]
holders = []
for k in range(6):
    h = Node()
    for name in many[k * 7:k * 7 + 20 + k]:
        setattr(h, name, (k, name))
    holders.append(h)
total = 0
for rounds in range(3):
    for name in many[:70]:
        for h in holders:
            v = getattr(h, name, None)
            if v is not None:
                total += v[0] + len(v[1])
print(total)

# Class attributes shadowed by members, then unshadowed.
class Shadow(Base):
    a3 = "class"


s = Shadow()
for i in range(20):
    setattr(s, NAMES[i], i)
print(s.a3, s.method())
del s.a3
print(s.a3, s.method(), hasattr(s, "a20"))
try:
    s.a30
except AttributeError:
    print("AttributeError a30")
