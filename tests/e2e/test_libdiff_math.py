"""math against a single-precision model made with numpy float32.

Arguments reach the board as float32 bit patterns that a float object word
holds unchanged (the two low mantissa bits equal to the next two), so the
board and the model start from the same value. Results are compared in
float32 steps: exactly for the functions IEEE 754 rounds correctly or that
are exact (sqrt, fabs, copysign, fmod, frexp, ldexp, modf, the roundings,
degrees and radians as one float multiplication), within a few steps for
the others, whose libraries may differ by an ulp. A result the model finds
NaN from non-NaN arguments, or infinite from finite ones, is the board's
"math domain error" (degrees, radians and ldexp are plain arithmetic and
may overflow to infinity); arguments near the overflow edges are left out, where
an ulp decides between a value and that error.
"""
import math
import random
import struct

import numpy

from libcheck import run

f32 = numpy.float32
DOMAIN = "ValueError math domain error"
SPECIAL = [0.0, -0.0, 1.0, -1.0, 0.5, 2.0, math.inf, -math.inf, math.nan, 1e-30, -1e30, 3.0e38, 1.5e-45 * 8]


def held(x):
    """x as the board's float object holds it."""
    with numpy.errstate(over="ignore"):
        b = int(numpy.array(x, dtype=f32).view(numpy.uint32))
    if math.isnan(x):
        return math.nan
    b = (b & ~3) | ((b >> 2) & 3)
    return float(numpy.array(b, dtype=numpy.uint32).view(f32))


def hexf(x):
    return struct.pack("<f", x).hex()


def steps(x):
    b = int(numpy.array(x, dtype=f32).view(numpy.uint32))
    return -(b & 0x7fffffff) if b >> 31 else b


def arg(rnd, lo, hi):
    return held(rnd.choice(SPECIAL) if rnd.random() < 0.15 else float(f32(rnd.uniform(lo, hi))))


def model(name, args):
    """(kind, value, exact) of the model's answer; kind 'f' float, 'i' int, 'b' bool, 'x' an error line."""
    x = [f32(a) for a in args]
    with numpy.errstate(all="ignore"):
        one = {"sqrt": numpy.sqrt, "exp": numpy.exp, "cos": numpy.cos, "sin": numpy.sin, "tan": numpy.tan,
               "acos": numpy.arccos, "asin": numpy.arcsin, "atan": numpy.arctan, "fabs": numpy.fabs}
        two = {"pow": numpy.power, "atan2": numpy.arctan2, "fmod": numpy.fmod, "copysign": numpy.copysign}
        if name in one:
            y, exact = one[name](x[0]), name in ("sqrt", "fabs")
        elif name in two:
            y, exact = two[name](x[0], x[1]), name in ("fmod", "copysign")
        elif name == "log":
            if x[0] <= 0 or (len(x) > 1 and x[1] <= 0):
                return "x", DOMAIN, True
            if len(x) > 1 and x[1] == 1:
                return "x", "ZeroDivisionError", True
            y, exact = (numpy.log(x[0]) / numpy.log(x[1]) if len(x) > 1 else numpy.log(x[0])), False
        elif name in ("ceil", "floor", "trunc"):
            if math.isinf(args[0]) or math.isnan(args[0]):
                return "x", "OverflowError" if math.isinf(args[0]) else "ValueError", True
            return "i", getattr(math, name)(args[0]), True
        elif name in ("isfinite", "isinf", "isnan"):
            return "b", getattr(math, name)(args[0]), True
        elif name == "degrees":
            y, exact = x[0] * f32(57.295776), True
        elif name == "radians":
            y, exact = x[0] * f32(0.017453292), True
        elif name == "frexp":
            m, e = numpy.frexp(x[0])
            return "t", (hexf(held(float(m))), int(e) if numpy.isfinite(x[0]) else 0), True
        elif name == "modf":
            frac, whole = numpy.modf(x[0])
            return "t", (hexf(held(float(frac))), hexf(held(float(whole)))), True
        elif name == "ldexp":
            y, exact = numpy.ldexp(x[0], int(args[1])), True
    y = float(y)
    finite_in = all(math.isfinite(a) for a in args)
    if name != "sqrt" and ((math.isnan(y) and not any(math.isnan(a) for a in args))
                           or (math.isinf(y) and finite_in and name not in ("ldexp", "degrees", "radians"))):
        return "x", DOMAIN, True
    if name == "sqrt" and args[0] < 0:
        return "x", DOMAIN, True
    return "f", held(y), exact


def near_edge(name, args):
    with numpy.errstate(all="ignore"):
        if name == "exp":
            return abs(abs(args[0]) - 88.72) < 0.05 or abs(args[0] + 103.97) < 0.05
        if name == "pow" and args[0] not in (0.0,) and math.isfinite(args[0]) and math.isfinite(args[1]):
            mag = abs(args[1] * math.log2(abs(args[0]))) if args[0] else 0
            return abs(mag - 128) < 0.5 or abs(mag - 149) < 1.5
    return False


def cases():
    rnd = random.Random(41)
    ranges = {"sqrt": (-10, 1e6), "exp": (-110, 110), "log": (-5, 1e9), "cos": (-100, 100), "sin": (-100, 100),
              "tan": (-10, 10), "acos": (-1.2, 1.2), "asin": (-1.2, 1.2), "atan": (-1e4, 1e4), "fabs": (-1e9, 1e9),
              "ceil": (-1e9, 1e9), "floor": (-1e9, 1e9), "trunc": (-1e9, 1e9), "isfinite": (-1, 1), "isinf": (-1, 1),
              "isnan": (-1, 1), "degrees": (-1e4, 1e4), "radians": (-1e6, 1e6), "frexp": (-1e20, 1e20),
              "modf": (-1e8, 1e8)}
    out = []
    for name, (lo, hi) in ranges.items():
        out += [(name, (arg(rnd, lo, hi),)) for _ in range(40)]
    for name, lo, hi in (("pow", -10, 30), ("atan2", -1e3, 1e3), ("fmod", -1e6, 1e6), ("copysign", -5, 5),
                         ("log", 0.001, 1e6)):
        out += [(name, (arg(rnd, lo, hi), arg(rnd, lo / 100, hi / 100))) for _ in range(60)]
    out += [("log", (8.0, 2.0)), ("log", (5.0, 1.0)), ("log", (0.0,)), ("log", (-1.0, 2.0)), ("log", (2.0, 0.0)),
            ("pow", (0.0, -1.0)), ("pow", (-8.0, 1 / 3)), ("pow", (2.0, 200.0)), ("pow", (-2.0, 3.0)),
            ("fmod", (math.nan, 1.0)), ("fmod", (1.0, 0.0)), ("fmod", (math.inf, 1.0)), ("exp", (1000.0,)),
            ("exp", (math.inf,)), ("exp", (-math.inf,)), ("sqrt", (-1.0,)), ("sqrt", (-0.0,)), ("acos", (2.0,)),
            ("atan2", (0.0, 0.0)), ("atan2", (-0.0, -1.0)), ("ceil", (math.inf,)), ("floor", (math.nan,)),
            ("ldexp", (1.0, 10)), ("ldexp", (0.75, -130)), ("ldexp", (-1.5, 127)), ("ldexp", (3.0, 0))]
    out += [("ldexp", (arg(rnd, -1e3, 1e3), rnd.randrange(-60, 60))) for _ in range(40)]
    return [(n, tuple(held(a) if isinstance(a, float) else a for a in args)) for n, args in out
            if not near_edge(n, args)]


def test_functions_against_float32_model(tmp_path):
    table = cases()
    encoded = [(n, [hexf(a) if isinstance(a, float) else a for a in args]) for n, args in table]
    prog = """
import math, struct
def hexf(x):
    return struct.pack("<f", x).hex()
def show(v):
    if isinstance(v, tuple):
        return repr(tuple(hexf(p) if isinstance(p, float) else p for p in v))
    if isinstance(v, float):
        return "f " + hexf(v)
    return type(v).__name__[0] + " " + repr(v)
for name, args in CASES:
    args = [struct.unpack("<f", bytes.fromhex(a))[0] if isinstance(a, str) else a for a in args]
    try:
        print(show(getattr(math, name)(*args)))
    except Exception as e:
        print("x", type(e).__name__, e)
print(hexf(math.e), hexf(math.pi))
"""
    got = []
    for start in range(0, len(encoded), 250):  # a literal of this size fits the Python stack
        got += run(prog.replace("CASES", repr(encoded[start:start + 250])), tmp_path)[:-1]
    got.append(run(prog.replace("CASES", "[]"), tmp_path)[-1])
    assert len(got) == len(table) + 1
    bad = []
    for (name, args), line in zip(table, got):
        kind, value, exact = model(name, args)
        if kind == "f" and line.startswith("f "):
            b = struct.unpack("<f", bytes.fromhex(line[2:]))[0]
            ok = (math.isnan(b) and math.isnan(value)) or abs(steps(b) - steps(value)) <= (0 if exact else 8)
        elif kind == "x":
            ok = line.startswith("x " + value)
        elif kind == "t":
            ok = line == repr(value)
        else:
            ok = line == f"{kind} {value!r}"
        if not ok:
            bad.append((name, args, line, kind, value))
    assert bad == []
    assert got[-1] == f"{hexf(held(math.e))} {hexf(held(math.pi))}"
