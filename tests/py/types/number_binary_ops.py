# Binary operators on numbers: small ints at the limits of the one-word range
# in both signs (overflow into big ints and back), mixed int/float/bool,
# float specials, division and modulo by zero, and subclasses that override
# the operators. Operands are exact in single precision and a float result
# is shown as a count of 1/64 steps (the firmware prints fewer digits), so
# the answers are CPython's.
inf = float("inf")
nan = float("nan")
edge = 2**30 - 1
low = -(2**30)


def show(v):
    if type(v) is tuple:
        return tuple(show(x) for x in v)
    if type(v) is not float or v != v or v in (inf, -inf):
        return v
    return "%s%d/64" % ("-" if str(v)[0] == "-" else "", abs(int(v * 64)))


def outcome(f, a, b):
    try:
        return show(f(a, b))
    except Exception as e:
        return type(e).__name__


def add(a, b):
    x = a
    x += b
    return a + b, x


def sub(a, b):
    x = a
    x -= b
    return a - b, x


def mul(a, b):
    x = a
    x *= b
    return a * b, x


def truediv(a, b):
    x = a
    x /= b
    return a / b, x


def floordiv(a, b):
    x = a
    x //= b
    return a // b, x


def mod(a, b):
    x = a
    x %= b
    return a % b, x


def compare(a, b):
    return a < b, a > b, a <= b, a >= b, a == b, a != b


ops = (add, sub, mul, truediv, floordiv, mod, compare)
int_ops = (add, sub, mul, floordiv, mod, compare)

# Ints: the limits, overflow into big ints, and big results that come back.
ints = [edge, low, -edge, edge - 1, low + 1, 46341, -46341, 7, -7, 3, -3, 2, -2, 1, -1, 0]
for a in ints:
    for b in ints:
        print(a, b, [outcome(f, a, b) for f in int_ops])
for a, b in [(edge + 1, 1), (low - 1, -1), (2**31, 2), (-(2**31), -2), (low * -1, 2**30)]:
    print(a, b, [outcome(f, a, b) for f in int_ops])
# Shifts up to and past the word, negative counts refused.
def shifts(a, b):
    x = a
    x <<= b
    y = a
    y >>= b
    return a << b, x, a >> b, y


for a in ints:
    print(a, [outcome(shifts, a, b) for b in (0, 1, 2, 29, 30, 31, 32, 40, -1)])
# True division of ints, with quotients exact in single precision.
for a, b in [(low, 2), (low, -1), (low, low), (7, 2), (-7, 4), (46341, -8), (0, -3), (-0, 5), (2**24, -2),
             (edge, 0), (low, 0), (0, 0), (3, True), (True, -4), (False, 2), (1, False)]:
    print(a, b, outcome(truediv, a, b))
print(low // -1 - 1, (low // -1) // 2, (edge + 1) - 1, low * -1 // -1, type(low // -1 - 1) is int)

# Floats and mixed operands, specials included.
nums = [0, 1, -1, 3, -4, 2**10, 0.0, -0.0, 0.5, -1.5, 2.0, 64.0, inf, -inf, nan, True, False]
for a in nums:
    for b in nums:
        print(repr(a), repr(b), [outcome(f, a, b) for f in ops])

# Operators called by native code (sum, max) rather than by the bytecode.
print(show((sum([1, 0.5, 2, True]), sum([0.5, inf, -inf]), sum([0.25] * 8, 1), sum([edge, edge, low]))))
print(show((max(1, 0.5, -inf), min(-0.0, 0, 2.0), max(nan, 1.0))), sorted([2, 0.5, -1, 1.5, True]))


# Subclasses keep their own operators in both positions (a native float on
# the left answers first here, and comparisons are not reflected).
plain = (lambda a, b: a + b, lambda a, b: a - b, lambda a, b: a * b, lambda a, b: a / b,
         lambda a, b: a // b, lambda a, b: a % b)
both = plain + (compare,)


class I(int):
    def __add__(self, o):
        return "I+"

    def __radd__(self, o):
        return "+I"

    def __truediv__(self, o):
        return "I/"

    def __rtruediv__(self, o):
        return "/I"

    def __floordiv__(self, o):
        return "I//"

    def __lt__(self, o):
        return "I<"

    def __eq__(self, o):
        return "I=="


class F(float):
    def __mul__(self, o):
        return "F*"

    def __rmul__(self, o):
        return "*F"

    def __sub__(self, o):
        return "F-"

    def __rtruediv__(self, o):
        return "/F"

    def __gt__(self, o):
        return "F>"

    def __ne__(self, o):
        return "F!="


class Plain(int):
    pass


class PlainF(float):
    pass


for x in (I(3), F(2.5), Plain(6), PlainF(1.5)):
    for y in (2, 0.5, -0.0, inf):
        print(repr(x), repr(y), [outcome(f, x, y) for f in both])
    for y in (2, -3, I(5), F(0.25)):
        print(repr(x), repr(y), [outcome(f, x, y) for f in plain], [outcome(f, y, x) for f in plain])
