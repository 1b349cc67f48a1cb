# Classes derived from int and str: arithmetic and methods act on the native
# value, results of the native operations are of the native type, extra
# methods and attributes live on the instance, and conversions see the value
# unless the class defines its own __int__.
class Money(int):
    def __str__(self):
        return "$" + repr(int(self))

    def cents(self):
        return int(self) * 100


class Tag(str):
    def shout(self):
        return self.upper() + "!"


m = Money(7)
print(m + 1, m * m, -m, m // 2, m % 4, m == 7, m < 8, hash(m) == hash(7), str(m), m.cents())
print(int(m), float(m), type(m + 1).__name__, abs(Money(-3)), bool(Money(0)), [10, 20, 30][Money(1)])
print("%d items" % m, "{}".format(int(m)), m in [7], {7: "seven"}[m], range(m)[-1], divmod(m, 2))
t = Tag("hello")
print(t.shout(), t + " world", t * 2, len(t), t[1:3], t.split("l"), t == "hello", "ell" in t, t.startswith("he"))
print(type(t + "x").__name__, t.upper(), str(t), repr(t), sorted([Tag("b"), Tag("a")]), {"hello": 1}[t])
print(int(Tag("42")) + 1, Tag("a,b").split(","), "-".join([Tag("x"), Tag("y")]), t.find("l"), t.replace("l", "L"))


# A derived class's own __int__ decides int(); without one the native value does.
class Rounded(int):
    def __int__(self):
        return 100


class Measure(float):
    def __int__(self):
        return -5


class Numeral(str):
    def __int__(self):
        return 12


class Plain(float):
    pass


print(int(Rounded(3)), int(Measure(2.5)), int(Numeral("7")), int(Plain(9.75)), Rounded(3) + 1, int(Numeral("7") + "1"))
