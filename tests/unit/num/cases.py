"""Operator cases for the number types, with CPython's int and a float32
model as the oracle.

  cases.py int SEED    lines "A OP B EXPECTED": big-integer arithmetic, the
                       operands spread across the small-int boundary
  cases.py float SEED  lines "A OP B EXPECTED": single-precision arithmetic

An operand is a decimal int, or F:<hex> for the float with those bits.
EXPECTED is a decimal int, True/False, (Q,R) for divmod, F:<hex> for a
float result (~F:<hex> when the power function may differ in the last
place), or !<ExceptionName>.

The float model is numpy's float32 with the object word's rounding applied
to every value: the two lowest mantissa bits are replaced by bits 3..2, and
every NaN is the one quiet NaN.
"""
import random
import sys

import numpy as np

np.seterr(all="ignore")
f32 = np.float32


def word(x):
    """A float32 as the object word stores it."""
    b = int(np.array([x], dtype=np.float32).view(np.uint32)[0])
    if (b & 0x7F800000) == 0x7F800000 and (b & 0x7FFFFF):
        return f32(np.uint32(0x7FC00000).view(np.float32))
    b = (b & ~3) | ((b >> 2) & 3)
    return np.array([b], dtype=np.uint32).view(np.float32)[0]


def fhex(x):
    return "F:%08x" % int(np.array([word(x)], dtype=np.float32).view(np.uint32)[0])


def int_as_f32(a):
    """The engine's conversion: 16-bit digits from the top, rounding at each step."""
    digits = []
    m = abs(a)
    while m:
        digits.append(m & 0xFFFF)
        m >>= 16
    v = f32(0)
    for d in reversed(digits):
        v = f32(f32(v * f32(65536)) + f32(d))
    return -v if a < 0 else v


def int_true_divide(a, b):
    """Operands wider than 120 bits are scaled down by the same power of two first."""
    k = max(abs(a).bit_length(), abs(b).bit_length()) - 120
    if k <= 0:
        return f32(int_as_f32(a) / int_as_f32(b))
    q = f32(int_as_f32(abs(a) >> k) / int_as_f32(abs(b) >> k))
    return -q if (a < 0) != (b < 0) else q


def f32_divmod(x, y):
    mod = f32(np.fmod(x, y))
    div = f32(f32(x - mod) / y)
    if mod == 0:
        mod = f32(np.copysign(f32(0), y))
    elif (mod < 0) != (y < 0):
        mod = f32(mod + y)
        div = f32(div - f32(1))
    if div == 0:
        q = f32(np.copysign(f32(0), f32(x / y)))
    else:
        q = f32(np.floor(div))
        if f32(div - q) > f32(0.5):
            q = f32(q + f32(1))
    return q, mod


def float_op(x, op, y):
    """x op y in the model; a text result."""
    if op in ("/", "//", "%", "divmod") and y == 0:
        return "!ZeroDivisionError"
    if op == "+":
        return fhex(f32(x + y))
    if op == "-":
        return fhex(f32(x - y))
    if op == "*":
        return fhex(f32(x * y))
    if op == "/":
        return fhex(f32(x / y))
    if op == "//":
        return fhex(f32_divmod(x, y)[0])
    if op == "%":
        return fhex(f32_divmod(x, y)[1])
    if op == "divmod":
        q, r = f32_divmod(x, y)
        return "(%s,%s)" % (fhex(q), fhex(r))
    if op == "**":
        if x == 0 and y < 0 and not np.isinf(y):
            return "!ZeroDivisionError"
        return "~" + fhex(f32(np.power(x, y)))
    return str(bool({"<": x < y, ">": x > y, "==": x == y, "<=": x <= y, ">=": x >= y}[op]))


def int_op(a, op, b):
    if op in ("//", "%", "divmod", "/") and b == 0:
        return "!ZeroDivisionError"
    if op in ("<<", ">>") and b < 0:
        return "!ValueError"
    if op == "/":
        return fhex(int_true_divide(a, b))
    if op == "divmod":
        return "(%d,%d)" % divmod(a, b)
    if op in ("<", ">", "==", "<=", ">="):
        return str(eval("a %s b" % op))
    return str(eval("a %s b" % op))


BOUNDARY = [0, 1, 2 ** 15, 2 ** 16, 2 ** 29, 2 ** 30, 2 ** 31, 2 ** 32, 2 ** 48, 2 ** 63, 2 ** 64]


def rand_int(rng):
    kind = rng.randrange(4)
    if kind == 0:
        v = rng.choice(BOUNDARY) + rng.randint(-2, 2)
    elif kind == 1:
        v = rng.randint(-1000, 1000)
    else:
        v = rng.getrandbits(rng.randint(1, 200 if kind == 2 else 40))
    return -v if rng.random() < 0.4 else v


def int_cases(rng):
    ops = ["+", "-", "*", "//", "%", "divmod", "&", "|", "^", "<", ">", "==", "<=", ">=", "/"]
    for _ in range(1500):
        a, b, op = rand_int(rng), rand_int(rng), rng.choice(ops + ["<<", ">>", "**", "f"])
        if rng.random() < 0.05:
            b = 0
        if op in ("<<", ">>"):
            b = rng.randint(-3, 120)
        elif op == "**":
            b = rng.randint(0, 12)
            a = rng.choice([a, rng.randint(-70000, 70000)])
        elif op == "f":
            # an int with a float on the right: the int becomes a float first
            op = rng.choice(["+", "-", "*", "/", "<", "=="])
            y = word(f32(rng.uniform(-1e6, 1e6)))
            print(a, op, fhex(y), float_op(int_as_f32(a), op, y))
            continue
        print(a, op, b, int_op(a, op, b))


def rand_float(rng):
    kind = rng.randrange(6)
    if kind == 0:
        v = f32(rng.choice([0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 3.0, -7.0, 1e38, -1e-40, float("inf"), float("-inf"),
                            float("nan")]))
    elif kind == 1:
        v = f32(rng.randint(-100, 100))
    else:
        v = f32(rng.uniform(-1, 1) * 2.0 ** rng.randint(-30, 30))
    return word(v)


def float_cases(rng):
    ops = ["+", "-", "*", "/", "//", "%", "divmod", "<", ">", "==", "<=", ">="]
    for _ in range(2500):
        x, y, op = rand_float(rng), rand_float(rng), rng.choice(ops + ["**"])
        if op == "**":
            # real powers only: a non-negative base, or an integral exponent
            if x < 0 and not np.isnan(y) and y != np.floor(y):
                x = -x
        print(fhex(x), op, fhex(y), float_op(x, op, y))


if __name__ == "__main__":
    rng = random.Random(int(sys.argv[2]))
    {"int": int_cases, "float": float_cases}[sys.argv[1]](rng)
