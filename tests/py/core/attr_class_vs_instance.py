# Class attributes against instance attributes: reads fall through to the
# class, stores shadow it, deletes uncover it again; class-level changes are
# seen by every instance that does not shadow the name; methods stored on an
# instance do not bind.
class C:
    shared = []
    count = 0
    label = "class"

    def method(self):
        return "method", self.label


a, b = C(), C()
a.shared.append(1)
a.count += 1
a.label = "a"
print(b.shared, C.count, a.count, b.count, a.label, b.label)
del a.label
print(a.label, a.method())
C.label = "changed"
print(a.label, b.label, a.method(), C.method(b))
a.method = lambda: "instance function"
print(a.method(), b.method()[1], "method" in C.__dict__, "method" in a.__dict__)
del a.method
print(a.method())
for target, name in [(a, "label"), (a, "nothing"), (C, "nothing")]:
    try:
        delattr(target, name)
    except AttributeError:
        print("delete of missing", name, "on", "class" if target is C else "instance")
C.added = lambda self: "added later"
print(a.added(), hasattr(b, "added"))
del C.added
print(hasattr(a, "added"), sorted(k for k in a.__dict__), sorted(b.__dict__))
print(getattr(a, "count"), getattr(b, "missing", "default"), type(a).count)
