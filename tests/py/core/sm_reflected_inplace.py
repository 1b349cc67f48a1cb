# Reflected operators are asked when the left operand does not answer
# (no method, or NotImplemented); in-place operators fall back to the plain
# one and then to the reflected one; a defined in-place method mutates and
# its result is what the name is bound to.
class Num:
    def __init__(self, v):
        self.v = v

    def __repr__(self):
        return "Num(%r)" % self.v

    def __add__(self, o):
        if isinstance(o, Num):
            return Num(self.v + o.v)
        if isinstance(o, int):
            return Num(self.v + o)
        return NotImplemented

    def __radd__(self, o):
        return Num(o * 100 + self.v)

    def __rsub__(self, o):
        return Num(o - self.v)

    def __rmul__(self, o):
        return Num(o * self.v * 10)

    def __rtruediv__(self, o):
        return "rtruediv"

    def __rfloordiv__(self, o):
        return "rfloordiv"

    def __rmod__(self, o):
        return "rmod"

    def __rpow__(self, o):
        return "rpow"

    def __rlshift__(self, o):
        return "rlshift"

    def __rrshift__(self, o):
        return "rrshift"

    def __rand__(self, o):
        return "rand"

    def __ror__(self, o):
        return "ror"

    def __rxor__(self, o):
        return "rxor"


class Acc:
    def __init__(self):
        self.items = []

    def __iadd__(self, o):
        self.items.append(o)
        return self

    def __isub__(self, o):
        return "replaced"


n = Num(2)
print(n + 1, n + n, 1 + n, 5 - n, 3 * n, 1 / n, 1 // n, 1 % n, 2 ** n, 1 << n, 1 >> n, 1 & n, 1 | n, 1 ^ n)
print("s" + n if False else "skip", [1] * 2)
try:
    n + "text"
except TypeError:
    print("TypeError for Num + str")
x = 7
x += n
print(x)
y = n
y += 5
print(y, n)
z = 4
z -= n
print(z)
a = Acc()
alias = a
a += 1
a += "two"
print(a is alias, alias.items)
a -= 1
print(a)
lst = [1]
keep = lst
lst += (2, 3)
print(lst, keep is lst)
t = (1,)
tk = t
t += (2,)
print(t, tk)
