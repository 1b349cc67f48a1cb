# __repr__ and __str__: which one print, str, repr, containers and formatting use.
class Both:
    def __repr__(self):
        return "Both()"

    def __str__(self):
        return "both-str"


class OnlyRepr:
    def __repr__(self):
        return "OnlyRepr<%d>" % id(self) if False else "OnlyRepr"


class OnlyStr:
    def __str__(self):
        return "only-str"


b = Both()
r = OnlyRepr()
print(b, str(b), repr(b), [b], (b,), {"k": b})
print(r, str(r), repr(r), [r])
print("%s %r" % (b, b), "{} {!r}".format(b, b), f"{b} {b!r}")
print(str(OnlyStr()))
print(repr(OnlyStr()).startswith("<"))
print(str([OnlyStr()]).startswith("[<"))


class Point:
    def __init__(self, x, y):
        self.x = x
        self.y = y

    def __repr__(self):
        return "Point(%r, %r)" % (self.x, self.y)


print(Point(1, "a"), [Point(0, 0), Point(1.5, None)])
