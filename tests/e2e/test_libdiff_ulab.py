"""ulab against NumPy and SciPy: one program, run on the board and in CPython.

Each area below generates a program from a seed: random shapes (up to four
dimensions), dtypes and values, then a list of expressions over them. The
program imports ulab on the board and NumPy/SciPy in CPython (with a few
shims where ulab's interface is documented to differ: the (real, imaginary)
pair of the FFT, scipy's functions under ulab's module names), prints one
line per expression, and the two outputs are compared line by line:

- integers and bools exactly, floats within single-precision tolerance
  (relative to the largest magnitude of the result, so that a value near
  zero beside large ones is judged at the result's own scale);
- dtypes by name where NumPy's dtype is one of ours; NumPy's float64 and
  float16 are the board's float, and NumPy's int32/int64 (which the board
  does not have) may be any of ours, the values deciding;
- errors by exception type (LinAlgError by name; NumPy's AxisError is a
  ValueError, as the board's is).

Values are multiples of 1/8 within +-100 (exact in the board's 30-bit float
and in float32), so both sides start from the same numbers.
"""
import ast
import math
import random
import subprocess

import pytest

from libcheck import run

PRELUDE = r'''
try:
    from ulab import numpy as np
    from ulab.scipy import linalg as sl, optimize, signal, special
    from ulab import utils
    fft, ifft = np.fft.fft, np.fft.ifft
    BOARD = True
except ImportError:
    import numpy as np
    import scipy.linalg as sl, scipy.optimize as optimize, scipy.signal as signal, scipy.special as special
    BOARD = False
    def fft(re, im=None):
        c = np.fft.fft(np.asarray(re) + (0 if im is None else 1j * np.asarray(im)))
        return c.real, c.imag
    def ifft(re, im=None):
        c = np.fft.ifft(np.asarray(re) + (0 if im is None else 1j * np.asarray(im)))
        return c.real, c.imag
    class utils:
        def _read(b, t, count=-1, offset=0):
            return np.frombuffer(b, dtype=t, count=count, offset=offset).astype(np.float32)
        from_int16_buffer = staticmethod(lambda b, *a: utils._read(b, '<i2', *a))
        from_uint16_buffer = staticmethod(lambda b, *a: utils._read(b, '<u2', *a))
        from_int32_buffer = staticmethod(lambda b, *a: utils._read(b, '<i4', *a))
        from_uint32_buffer = staticmethod(lambda b, *a: utils._read(b, '<u4', *a))
        spectrogram = staticmethod(lambda x: np.abs(np.fft.fft(x)))
    _fmin = optimize.fmin
    optimize.fmin = lambda f, x0, **kw: _fmin(f, x0, disp=0, **kw)
    import warnings
    warnings.simplefilter('ignore')

def setitem(a, index, value):
    a[index] = value
    return a

def enc(r):
    if isinstance(r, (tuple, list)) and not isinstance(r, np.ndarray):
        return ['t', [enc(x) for x in r]]
    if isinstance(r, np.ndarray):
        return ['a', str(r.dtype), list(r.shape), fl(r.tolist())]
    if hasattr(r, 'item'):
        r = r.item()
    return ['n', fl(r)]

def fl(v):
    if isinstance(v, list):
        return [fl(x) for x in v]
    if isinstance(v, float) and (v != v or v in (float('inf'), -float('inf'))):
        return str(v)
    return v

def kind(e):
    if type(e).__name__ == 'LinAlgError':
        return 'LinAlgError'
    for k in (ValueError, IndexError, TypeError, ZeroDivisionError, RuntimeError):
        if isinstance(e, k):
            return k.__name__
    return type(e).__name__

def show(tag, f):
    try:
        r = f()
    except Exception as e:
        print(tag, repr(['E', kind(e)]))
        return
    print(tag, repr(enc(r)))
'''

DTYPES = ["uint8", "int8", "uint16", "int16", "float32", "bool"]
INT_RANGE = {"uint8": (0, 255), "int8": (-128, 127), "uint16": (0, 65535), "int16": (-32768, 32767)}
OURS = {"uint8", "int8", "uint16", "int16", "float32", "bool"}


def values(rnd, dtype, n, lo=None, hi=None, distinct=False):
    if dtype == "bool":
        return [rnd.random() < 0.5 for _ in range(n)]
    if dtype == "float32":
        lo, hi = (-100, 100) if lo is None else (lo, hi)
        pool = range(int(lo * 8), int(hi * 8) + 1)
        picks = rnd.sample(pool, n) if distinct else [rnd.choice(pool) for _ in range(n)]
        return [p / 8 for p in picks]
    a, b = INT_RANGE[dtype]
    a, b = (a, b) if lo is None else (max(a, lo), min(b, hi))
    return rnd.sample(range(a, b + 1), n) if distinct else [rnd.randint(a, b) for _ in range(n)]


def nested(flat, shape):
    if not shape:
        return flat[0]
    step = len(flat) // shape[0] if shape[0] else 0
    return [nested(flat[i * step:(i + 1) * step], shape[1:]) for i in range(shape[0])]


def npname(dtype):
    return "bool_" if dtype == "bool" else dtype  # NumPy 1.24 has no np.bool


def array_src(rnd, dtype, shape, **kw):
    n = math.prod(shape)
    return "np.array(%r, dtype=np.%s)" % (nested(values(rnd, dtype, n, **kw), shape), npname(dtype))


def rand_shape(rnd, max_dims=4, max_len=4):
    return [rnd.randint(1, max_len) for _ in range(rnd.randint(1, max_dims))]


def broadcast_partner(rnd, shape):
    """A shape that broadcasts with shape: some dimensions dropped from the front or set to 1."""
    cut = rnd.randint(0, len(shape) - 1)
    return [1 if rnd.random() < 0.3 else d for d in shape[cut:]]


# ---- the areas: each answers (setup lines, expressions) for a seed ----

def area_creation(rnd):
    setup, exprs = [], []
    for i in range(4):
        dt = rnd.choice(DTYPES)
        shape = rand_shape(rnd)
        setup.append("a%d = %s" % (i, array_src(rnd, dt, shape)))
        exprs += ["a%d" % i, "a%d.shape" % i, "(a%d.size, a%d.ndim, a%d.itemsize)" % (i, i, i),
                  "a%d.strides" % i, "a%d.T" % i, "a%d.flatten()" % i, "a%d.reshape(-1)" % i,
                  "a%d.transpose()" % i, "a%d.tobytes()" % i, "len(a%d)" % i, "list(a%d)" % i,
                  "a%d.copy()" % i, "np.asarray(a%d)" % i, "a%d.tolist()" % i]
        if dt in ("uint16", "int16", "float32"):
            exprs.append("a%d.byteswap()" % i)
        exprs.append("np.array(a%d, dtype=np.%s)" % (i, npname(rnd.choice(DTYPES))))
    n = rnd.randint(1, 6)
    dt = rnd.choice(DTYPES)
    dt = npname(dt)
    exprs += ["np.zeros(%d, dtype=np.%s)" % (n, dt), "np.ones((%d, 2), dtype=np.%s)" % (n, dt),
              "np.full((2, %d), %d, dtype=np.%s)" % (n, rnd.randint(0, 100), dt),
              "np.eye(%d, dtype=np.%s)" % (n, dt), "np.eye(%d, %d, %d)" % (n, n + 1, rnd.randint(-2, 2)),
              "np.arange(%d, %d, %d, dtype=np.%s)" % (rnd.randint(-5, 5), rnd.randint(6, 30), rnd.randint(1, 4),
                                                       rnd.choice(["int16", "uint8", "float32"])),
              "np.arange(%r, %r, %r)" % (rnd.randint(-40, 0) / 8, rnd.randint(1, 40) / 8, rnd.randint(1, 8) / 8),
              "np.linspace(%r, %r, %d)" % (rnd.randint(-80, 0) / 8, rnd.randint(1, 80) / 8, n),
              "np.linspace(0, 1, %d, endpoint=False)" % n, "np.logspace(0, %d, %d)" % (rnd.randint(1, 3), n),
              "np.logspace(0, 3, %d, base=2.0)" % n,
              "np.diag(np.array(%r, dtype=np.int16), %d)" % (values(rnd, "int16", n), rnd.randint(-2, 2)),
              "np.diag(a0.reshape(-1)[:1] if a0.ndim != 2 else a0)",
              "np.concatenate((a1.reshape(-1), a2.reshape(-1)))"]
    shape = rand_shape(rnd, 3)
    axis = rnd.randrange(len(shape))
    other = list(shape)
    other[axis] = rnd.randint(1, 3)
    dts = rnd.sample(DTYPES[:5], 2)
    setup += ["c0 = %s" % array_src(rnd, dts[0], shape), "c1 = %s" % array_src(rnd, dts[1], other)]
    exprs += ["np.concatenate((c0, c1), axis=%d)" % axis, "np.concatenate([c0, c1, c0], axis=%d)" % (axis - len(shape))]
    raw = bytes(rnd.randrange(256) for _ in range(16))
    exprs += ["np.frombuffer(%r, dtype=np.%s)" % (raw, dt) for dt in ("uint8", "int8", "uint16", "int16")]
    exprs += ["np.frombuffer(%r, dtype=np.uint8, count=%d, offset=%d)" % (raw, rnd.randint(0, 8), rnd.randint(0, 8))]
    exprs += ["bytes(memoryview(np.array(%r, dtype=np.int16)))" % values(rnd, "int16", 3)]
    setup += ["r0 = np.zeros((2, 3), dtype=np.int16)", "r0.shape = (3, 2)", "r1 = np.zeros(4)", "r1.fill(%r)" % 2.5]
    exprs += ["r0", "r1"]
    return setup, exprs


def slice_src(rnd, n):
    parts = [str(rnd.randint(-n - 1, n + 1)) if rnd.random() < 0.6 else "" for _ in range(2)]
    step = rnd.choice(["", "", "1", "2", "-1", "-2", "3"])
    return ":".join(parts + ([step] if step else []))


def area_indexing(rnd):
    setup, exprs = [], []
    for i in range(4):
        dt = rnd.choice(DTYPES)
        shape = rand_shape(rnd, 4, 5)
        setup.append("a%d = %s" % (i, array_src(rnd, dt, shape)))
        for _ in range(6):
            k = rnd.randint(1, len(shape))
            idx = []
            for d in shape[:k]:
                idx.append(str(rnd.randint(-d, d - 1)) if rnd.random() < 0.4 else slice_src(rnd, d))
            exprs.append("a%d[%s]" % (i, ", ".join(idx)))
        exprs += ["a%d[%d]" % (i, shape[0]), "a%d[%s]" % (i, ", ".join(["0"] * (len(shape) + 1)))]
        exprs += ["a%d[a%d > a%d.reshape(-1)[0]]" % (i, i, i)]
        # views share memory: writing through a slice changes the array
        exprs.append("(lambda v: (v.fill(1), a%d)[1])(a%d[%s])" % (i, i, slice_src(rnd, shape[0])))
    shape = rand_shape(rnd, 3, 4)
    dt = rnd.choice(["uint8", "int16", "float32"])
    setup.append("b = %s" % array_src(rnd, dt, shape))
    part = shape[-1]
    exprs += ["setitem(b, (slice(None),) * %d, %s)" % (len(shape), array_src(rnd, rnd.choice(DTYPES[:5]), [part])),
              "setitem(b, b > b.reshape(-1)[0], 7)", "setitem(b, 0, 3)",
              "setitem(b, (0, slice(None, None, -1)), %s)" % array_src(rnd, "int8", [shape[1]])
              if len(shape) > 1 else "b",
              "setitem(b, slice(None, None, 2), %d)" % rnd.randint(0, 9),
              "setitem(b, b < 5, np.arange(int(np.sum(b < 5)), dtype=np.int16))",
              "b[np.array([True] * %d)]" % (shape[0] + 1)]
    return setup, exprs


OPS = ["+", "-", "*", "/", "//", "%", "**", "&", "|", "^", "<<", ">>", "<", "<=", ">", ">=", "==", "!="]


def area_operators(rnd):
    setup, exprs = [], []
    for i in range(8):
        shape = rand_shape(rnd, 4, 3)
        other = broadcast_partner(rnd, shape)
        if rnd.random() < 0.5:
            shape, other = other, shape
        d1, d2 = rnd.choice(DTYPES), rnd.choice(DTYPES)
        setup.append("x%d = %s" % (i, array_src(rnd, d1, shape)))
        setup.append("y%d = %s" % (i, array_src(rnd, d2, other, lo=0, hi=7) if d2 != "bool"
                                    else array_src(rnd, d2, other)))
        for op in OPS:
            exprs.append("x%d %s y%d" % (i, op, i))
        s = rnd.choice([rnd.randint(0, 7), rnd.randint(-300, 300), rnd.randint(0, 40) / 8, True])
        for op in rnd.sample(OPS, 8):
            if op in ("<<", ">>", "**") and not (type(s) is int and 0 <= s <= 7):
                continue
            exprs.append("x%d %s %r" % (i, op, s))
            # A number on the left reaches the array through the runtime's reflected
            # operators, which order comparisons have none of; a bool there is the int 1.
            if op not in ("<", "<=", ">", ">=") and type(s) is not bool:
                exprs.append("%r %s x%d" % (s, op, i))
        exprs += ["-x%d" % i, "+x%d" % i, "abs(x%d)" % i, "~x%d" % i]
        for op in rnd.sample(["+", "-", "*", "/", "//", "%", "&", "|"], 3):
            exprs.append("(lambda z: (exec('z %s= y%d', {'z': z, 'y%d': y%d}), z)[1])(x%d.copy())" % (op, i, i, i, i))
    setup.append("p = %s" % array_src(rnd, "int16", [3]))
    exprs += ["p ** np.array([-1, 2, 3], dtype=np.int16)", "p + np.zeros(4)", "np.zeros((2, 3)) * np.ones((3, 2))",
              "np.array([True]) - np.array([False])", "np.array([1.5]) & 1"]
    return setup, exprs


UFUNCS = [("sin", -6, 6), ("cos", -6, 6), ("tan", -1.5, 1.5), ("arcsin", -1, 1), ("arccos", -1, 1),
          ("arctan", -50, 50), ("sinh", -5, 5), ("cosh", -5, 5), ("tanh", -5, 5), ("arcsinh", -50, 50),
          ("arccosh", 1, 50), ("arctanh", -0.875, 0.875), ("exp", -10, 10), ("expm1", -2, 2), ("log", 0.125, 90),
          ("log2", 0.125, 90), ("log10", 0.125, 90), ("sqrt", 0, 99), ("ceil", -50, 50), ("floor", -50, 50),
          ("degrees", -7, 7), ("radians", -360, 360)]


def area_ufuncs(rnd):
    setup, exprs = [], []
    for i, (name, lo, hi) in enumerate(UFUNCS):
        shape = rand_shape(rnd, 3, 5)
        setup.append("u%d = %s" % (i, array_src(rnd, "float32", shape, lo=lo, hi=hi)))
        exprs += ["np.%s(u%d)" % (name, i), "np.%s(%r)" % (name, values(rnd, "float32", 1, lo, hi)[0])]
    setup.append("w = %s" % array_src(rnd, "int16", [6], lo=-50, hi=50))
    exprs += ["np.sqrt(np.array([-1.0]))", "np.exp(w)", "np.around(%s, decimals=%d)" % (
        array_src(rnd, "float32", [6]), rnd.randint(0, 2)), "np.around(np.array([0.5, 1.5, 2.5, -0.5]))"]
    for i in range(3):
        shape = rand_shape(rnd, 3, 3)
        other = broadcast_partner(rnd, shape)
        setup += ["f%d = %s" % (i, array_src(rnd, rnd.choice(DTYPES[:5]), shape)),
                  "g%d = %s" % (i, array_src(rnd, rnd.choice(DTYPES[:5]), other))]
        exprs += ["np.arctan2(f%d, g%d)" % (i, i), "np.maximum(f%d, g%d)" % (i, i), "np.minimum(f%d, g%d)" % (i, i),
                  "np.equal(f%d, g%d)" % (i, i), "np.not_equal(f%d, g%d)" % (i, i),
                  "np.clip(f%d, %d, %d)" % (i, rnd.randint(-20, 0), rnd.randint(1, 20)),
                  "np.where(f%d > g%d, f%d, g%d)" % (i, i, i, i), "np.where(f%d > 0, f%d, 0)" % (i, i),
                  "np.nonzero(f%d)" % i]
    exprs += ["np.isfinite(np.array([1.0, float('inf'), float('nan'), -2.0]))",
              "np.isinf(np.array([1.0, float('inf'), float('nan'), -float('inf')]))",
              "np.maximum(np.array([1.0, float('nan')]), np.array([float('nan'), 2.0]))",
              "np.vectorize(lambda v: v * v + 1)(%s)" % array_src(rnd, "int16", [5], lo=-50, hi=50)]
    return setup, exprs


REDUCTIONS = ["sum", "mean", "std", "min", "max", "argmin", "argmax", "all", "any", "median"]


def area_reductions(rnd):
    setup, exprs = [], []
    for i in range(5):
        dt = rnd.choice(DTYPES)
        shape = rand_shape(rnd, 4, 4)
        distinct = dt == "float32"
        n = math.prod(shape)
        setup.append("r%d = np.array(%r, dtype=np.%s)" % (i, nested(values(rnd, dt, n, distinct=distinct), shape),
                                                          npname(dt)))
        axes = ["None"] + [str(k) for k in range(len(shape))] + ["-1"]
        for f in REDUCTIONS:
            if f in ("median", "std") and dt == "bool":
                continue
            for ax in axes:
                exprs.append("np.%s(r%d, axis=%s)" % (f, i, ax))
        for ax in axes:
            exprs.append("np.cumsum(r%d, axis=%s)" % (i, ax))
            if ax != "None":
                exprs += ["np.diff(r%d, axis=%s)" % (i, ax), "np.flip(r%d, axis=%s)" % (i, ax),
                          "np.roll(r%d, %d, axis=%s)" % (i, rnd.randint(-5, 5), ax)]
            if distinct or dt in ("uint8", "int8"):
                exprs.append("np.sort(r%d, axis=%s)" % (i, ax))
            if distinct:
                exprs.append("np.argsort(r%d, axis=%s)" % (i, ax))
        exprs += ["np.flip(r%d)" % i, "np.roll(r%d, %d)" % (i, rnd.randint(-9, 9)), "np.diff(r%d, n=2)" % i,
                  "np.std(r%d, ddof=1)" % i if dt != "bool" else "r%d" % i,
                  "(lambda c: (c.sort(), c)[1])(r%d.copy())" % i if distinct else "r%d" % i]
    setup.append("q = %s" % array_src(rnd, "int8", [6], lo=-4, hi=4))
    exprs += ["np.prod(q)", "np.prod(q.reshape((2, 3)), axis=1)", "np.sum(np.zeros((0,)))", "np.min(np.zeros((0,)))",
              "np.argmax(np.zeros((0,)))", "np.sum(r0, axis=%d)" % 9]
    xp = sorted(values(rnd, "float32", 8, -50, 50, distinct=True))
    setup += ["xp = np.array(%r)" % xp, "fp = %s" % array_src(rnd, "float32", [8]),
              "xs = %s" % array_src(rnd, "float32", [10], lo=-60, hi=60)]
    exprs += ["np.interp(xs, xp, fp)", "np.interp(xs, xp, fp, left=-1.0, right=1.0)", "np.trapz(fp)",
              "np.trapz(fp, xp)", "np.trapz(fp, dx=0.5)", "np.polyval(fp[:3], xs)", "np.polyval(fp[:4], 2.5)",
              "np.polyfit(xp, 3 * xp + 2, 1)", "np.polyfit(xp, fp, 2)",
              "np.convolve(fp, xs[:3])", "np.cross(fp[:3], xs[:3])"]
    for i in range(3):
        n, k, m = rnd.randint(1, 5), rnd.randint(1, 5), rnd.randint(1, 5)
        setup += ["da%d = %s" % (i, array_src(rnd, "float32", [n, k], lo=-8, hi=8)),
                  "db%d = %s" % (i, array_src(rnd, "float32", [k, m], lo=-8, hi=8)),
                  "dv%d = %s" % (i, array_src(rnd, rnd.choice(["float32", "int16"]), [k], lo=-8, hi=8))]
        exprs += ["np.dot(da%d, db%d)" % (i, i), "np.dot(da%d, dv%d)" % (i, i), "np.dot(dv%d, db%d)" % (i, i),
                  "np.dot(dv%d, dv%d)" % (i, i), "np.dot(db%d, db%d)" % (i, i)]
    return setup, exprs


def area_fft(rnd):
    setup, exprs = [], []
    for i in range(4):
        n = 2 ** rnd.randint(0, 8)
        setup += ["fr%d = %s" % (i, array_src(rnd, "float32", [n])), "fi%d = %s" % (i, array_src(rnd, "float32", [n]))]
        exprs += ["fft(fr%d)" % i, "fft(fr%d, fi%d)" % (i, i), "ifft(fr%d, fi%d)" % (i, i), "ifft(*fft(fr%d))" % i,
                  "utils.spectrogram(fr%d)" % i]
    raw = bytes(rnd.randrange(256) for _ in range(24))
    for f in ("int16", "uint16", "int32", "uint32"):
        exprs += ["utils.from_%s_buffer(%r)" % (f, raw), "utils.from_%s_buffer(%r, 2, 4)" % (f, raw)]
    return setup, exprs


def spd_src(rnd, n):
    m = [[rnd.randint(-8, 8) / 4 for _ in range(n)] for _ in range(n)]
    a = [[sum(m[i][k] * m[j][k] for k in range(n)) + (n if i == j else 0) for j in range(n)] for i in range(n)]
    return "np.array(%r)" % a


def area_linalg(rnd):
    setup, exprs = [], []
    for i in range(4):
        n = rnd.randint(1, 6)
        m = [[rnd.randint(-16, 16) / 8 + (4 * n if r == c else 0) for c in range(n)] for r in range(n)]
        setup += ["m%d = np.array(%r)" % (i, m), "s%d = %s" % (i, spd_src(rnd, n)),
                  "v%d = %s" % (i, array_src(rnd, "float32", [n], lo=-8, hi=8)),
                  "t%d = np.array(%r)" % (i, [[(rnd.randint(-8, 8) / 4 if c < r else 0) + (3 if r == c else 0)
                                              for c in range(n)] for r in range(n)])]
        exprs += ["np.linalg.det(m%d)" % i, "np.linalg.inv(m%d)" % i, "np.linalg.norm(m%d)" % i,
                  "np.linalg.norm(v%d)" % i, "np.linalg.norm(m%d, axis=0)" % i, "np.linalg.cholesky(s%d)" % i,
                  "sorted(np.linalg.eig(s%d)[0].tolist())" % i,
                  # A v = w v for every pair, as a residual
                  "(lambda w, v: float(np.max(abs(np.dot(s%d, v) - v * w))) < 1e-3 * float(np.max(abs(s%d))))"
                  "(*np.linalg.eig(s%d))" % (i, i, i),
                  "(lambda q, r: (abs(np.dot(q, r) - m%d) < 1e-3 * np.max(abs(m%d))).all())(*np.linalg.qr(m%d))" % (i, i, i),
                  "abs(np.linalg.qr(m%d)[1])" % i,
                  "sl.solve_triangular(t%d, v%d, lower=True)" % (i, i),
                  "sl.solve_triangular(t%d.T.copy(), v%d)" % (i, i),
                  "sl.cho_solve((np.linalg.cholesky(s%d), True), v%d)" % (i, i)]
        r, c = rnd.randint(2, 5), rnd.randint(1, 3)
        setup.append("rect%d = %s" % (i, array_src(rnd, "float32", [max(r, c), min(r, c)], lo=-8, hi=8)))
        exprs.append("(lambda q, r: (abs(np.dot(q, r) - rect%d) < 1e-3 * np.max(abs(rect%d)) + 1e-6).all() and q.shape)"
                     "(*np.linalg.qr(rect%d))" % (i, i, i))
    exprs += ["np.linalg.inv(np.array([[1.0, 2.0], [2.0, 4.0]]))", "np.linalg.cholesky(np.array([[1.0, 2.0], [2.0, 1.0]]))",
              "np.linalg.det(np.array([[1.0, 2.0], [2.0, 4.0]]))", "np.linalg.inv(np.zeros((2, 3)))",
              "sl.solve_triangular(np.array([[1.0, 0.0], [1.0, 0.0]]), np.array([1.0, 2.0]), lower=True)"]
    return setup, exprs


def area_scipy(rnd):
    setup, exprs = [], []
    for i in range(3):
        root = rnd.randint(-40, 40) / 8
        setup.append("def p%d(x):\n    return (x - %r) * (x * x + 1)" % (i, root))
        exprs += ["round(optimize.bisect(p%d, %r, %r), 4)" % (i, root - rnd.randint(1, 9), root + rnd.randint(1, 9)),
                  "round(optimize.newton(p%d, %r), 4)" % (i, root + rnd.randint(-8, 8) / 16),
                  "round(optimize.newton(p%d, %r, fprime=lambda x: 3 * x * x - 2 * %r * x + 1), 4)" % (i, root + 0.25, root),
                  "[abs(v - %r) < 1e-2 for v in optimize.fmin(lambda x: (x[0] - %r) ** 2 + 1, %r).tolist()]" % (
                      root, root, root + 1.5)]
    exprs.append("optimize.bisect(lambda x: x * x + 1, 0.0, 1.0)")
    for i in range(3):
        sections = rnd.randint(1, 3)
        sos = []
        for _ in range(sections):
            a1, a2 = rnd.randint(-8, 8) / 16, rnd.randint(-6, 6) / 16
            sos.append([rnd.randint(-8, 8) / 8 for _ in range(3)] + [1.0, a1, a2])
        setup += ["sos%d = np.array(%r)" % (i, sos), "sx%d = %s" % (i, array_src(rnd, "float32", [rnd.randint(1, 40)]))]
        exprs += ["signal.sosfilt(sos%d, sx%d)" % (i, i),
                  "signal.sosfilt(sos%d, sx%d, zi=np.ones((%d, 2)))" % (i, i, sections)]
    exprs.append("signal.sosfilt(np.ones((2, 5)), np.ones(3))")
    setup.append("sp = %s" % array_src(rnd, "float32", [8], lo=0.125, hi=6))
    exprs += ["special.erf(sp)", "special.erfc(sp)", "special.gamma(sp)", "special.gammaln(sp)",
              "special.erf(-sp)", "special.gamma(%r)" % (rnd.randint(1, 40) / 8)]
    return setup, exprs


def area_errors(rnd):
    """Bad input of every kind: NumPy's exception type."""
    setup = ["a = np.array([[1, 2, 3], [4, 5, 6]], dtype=np.int16)", "f = np.array([1.0, 2.0])"]
    exprs = ["a + np.zeros((3, 2))", "np.sum(a, axis=2)", "np.sum(a, axis=-3)", "np.zeros(3, dtype=3)",
             "np.zeros(-1)", "a.reshape((4, 2))", "a[2]", "a[0, 0, 0]", "a[0, 5]", "a['x']",
             "np.frombuffer(b'abc', dtype=np.int16)", "np.frombuffer(b'abcd', dtype=np.int16, count=3)",
             "np.frombuffer(b'abcd', dtype=np.uint8, offset=5)", "np.concatenate((a, f))", "f & f", "~f",
             "-np.array([True])", "np.array([1, 2], dtype=np.int16) ** np.array([-1, 1], dtype=np.int16)",
             "np.min(np.zeros(0))", "(lambda z: exec('z += 1.5', {'z': z}))(a.copy())", "f.shape == (3,) or f.reshape(3)",
             "a.transpose((0, 0))", "np.diag(np.zeros((2, 2, 2)))", "np.array([[1, 2], [3]], dtype=np.int16)",
             "np.linalg.det(np.zeros((2, 3)))", "np.linalg.inv(np.zeros((2, 2)))", "np.dot(a, a)", "bool(a)",
             "np.arange(0, 5, 0)", "len(np.array(5.0))", "np.sort(a, axis=3)", "np.roll(a, 1, axis=2)",
             "np.interp(f, f, np.zeros(3))", "hash(a)", "np.cross(np.zeros(4), np.zeros(4))", "np.convolve(f, np.zeros(0))"]
    return setup, exprs


AREAS = {"creation": area_creation, "indexing": area_indexing, "operators": area_operators, "ufuncs": area_ufuncs,
         "reductions": area_reductions, "fft_utils": area_fft, "linalg": area_linalg, "scipy": area_scipy,
         "errors": area_errors}

# Looser tolerances where the algorithms differ from LAPACK's double-precision ones.
RTOL = {"linalg": 2e-4, "scipy": 2e-4, "fft_utils": 2e-5}


def program(setup, exprs):
    lines = [PRELUDE] + setup
    lines += ["show(%d, lambda: %s)" % (k, e) for k, e in enumerate(exprs)]
    return "\n".join(lines) + "\n"


def cpython(source, tmp_path):
    prog = tmp_path / "oracle.py"
    prog.write_text(source, encoding="utf-8")
    p = subprocess.run(["/usr/bin/python3", str(prog)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    assert p.returncode == 0, p.stderr.decode()
    return p.stdout.decode().splitlines()


def flat(v):
    if isinstance(v, list):
        for x in v:
            yield from flat(x)
    else:
        yield v


def same_dtype(ours, theirs):
    if theirs in OURS:
        return ours == theirs
    if theirs in ("float64", "float16"):
        return ours == "float32"
    return ours in OURS  # int32/int64/uint32/uint64: the board has none; the values decide


def as_num(v):
    return float(v) if isinstance(v, str) else v


def numbers(v):
    """Every finite number in an encoded result."""
    for x in flat(v):
        if isinstance(x, (int, float)) and not isinstance(x, bool):
            yield abs(x)


def same_values(ours, theirs, rtol, exact, scale):
    a, b = list(flat(ours)), list(flat(theirs))
    if len(a) != len(b):
        return False
    if not all(isinstance(v, (int, float, str)) for v in a + b):
        return a == b  # bytes and the like
    for x, y in zip(a, b):
        if isinstance(x, str) or isinstance(y, str):
            if str(as_num(x)) != str(as_num(y)):
                return False
        elif exact:
            if x != y:
                return False
        elif abs(x - y) > rtol * max(scale, 1e-3):
            return False
    return True


def same(ours, theirs, rtol, scale):
    """Floats are judged at scale, the largest magnitude in the whole of NumPy's result."""
    if ours[0] != theirs[0]:
        return False
    if ours[0] == "E":
        return ours[1] == theirs[1]
    if ours[0] == "t":
        return len(ours[1]) == len(theirs[1]) and all(same(x, y, rtol, scale) for x, y in zip(ours[1], theirs[1]))
    if ours[0] == "a":
        _, dt, shape, vals = ours
        _, tdt, tshape, tvals = theirs
        exact = dt in OURS - {"float32"} and tdt in OURS - {"float32"}
        return same_dtype(dt, tdt) and shape == tshape and same_values(vals, tvals, rtol, exact, scale)
    x, y = ours[1], theirs[1]
    exact = not isinstance(x, float) and not isinstance(y, float)
    return same_values([x], [y], rtol, exact, scale)


@pytest.mark.parametrize("seed", [1, 2, 3])
@pytest.mark.parametrize("area", sorted(AREAS))
def test_ulab_against_numpy(area, seed, tmp_path):
    rnd = random.Random("%s-%d" % (area, seed))
    setup, exprs = AREAS[area](rnd)
    source = program(setup, exprs)
    ours = run(source, tmp_path, timeout=300)
    theirs = cpython(source, tmp_path)
    assert len(ours) == len(theirs) == len(exprs), "\n".join(ours[-5:])
    bad = []
    for line_ours, line_theirs in zip(ours, theirs):
        tag, _, o = line_ours.partition(" ")
        _, _, t = line_theirs.partition(" ")
        o_val, t_val = ast.literal_eval(o), ast.literal_eval(t)
        scale = max(list(numbers(t_val)) + [1e-30])
        if not same(o_val, t_val, RTOL.get(area, 2e-5), scale):
            bad.append("%s\n  board:  %s\n  numpy:  %s" % (exprs[int(tag)], o, t))
    assert not bad, "%d of %d differ:\n" % (len(bad), len(exprs)) + "\n".join(bad[:25])
