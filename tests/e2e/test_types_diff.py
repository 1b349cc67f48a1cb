"""Differential tests of the number types against outside oracles.

Integers are exact, so every integer operation is compared with CPython 3.11's
int on seeded random operands that straddle the small-int boundary (2**30) and
reach hundreds of digits. Floats are single precision kept in a 30-bit word,
so they are compared with a float32 model built on numpy, written here from
the rules of the word encoding, the decimal parser and the float operators.

Each table of cases is one interpreter run: the program prints one line per
case (the value, or the exception's type name) and a mismatch names the case.
Float values cross the boundary as raw IEEE bits through array('f'), so the
model never depends on the interpreter's own printing or parsing except where
that is what a test checks.
"""
import os
import pathlib
import random
import subprocess
import zlib

import numpy as np
import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
RUNNER = pathlib.Path(os.environ.get("TINDRAL_BUILD", ROOT / "build")) / "tindral-run"
CPYTHON = "/usr/bin/python3"

# One case per line; the helper keeps one raising case from hiding the rest.
CASE_HELPER = """\
def t(f):
    try:
        print(f())
    except Exception as e:
        print(type(e).__name__)
"""


def run_program(tmp_path, interpreter, source, name="prog.py"):
    path = tmp_path / name
    path.write_text(source)
    p = subprocess.run([str(interpreter), name], cwd=tmp_path, stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    out = p.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
    assert p.returncode == 0, f"{interpreter} failed:\n{out[-3000:]}"
    return out.splitlines()


def case_program(cases, prelude=""):
    return prelude + CASE_HELPER + "".join(f"t(lambda: {c})\n" for c in cases)


# The board's heap holds the compiled program, so Tindral gets the cases in
# slices; CPython takes them in one run.
CHUNK = 60


def run_cases(tmp_path, cases, prelude=""):
    out = []
    for i in range(0, len(cases), CHUNK):
        out += run_program(tmp_path, RUNNER, case_program(cases[i:i + CHUNK], prelude))
    return out


def assert_lines(cases, got, want):
    assert len(got) == len(want), f"{len(got)} lines printed for {len(want)} cases:\n" + "\n".join(got[-5:])
    bad = [f"{c}\n    tindral: {g}\n    expected: {w}" for c, g, w in zip(cases, got, want) if g != w]
    assert not bad, f"{len(bad)} of {len(cases)} cases differ:\n" + "\n".join(bad[:15])


def compare_with_cpython(tmp_path, cases, cpython_cases=None, prelude=""):
    """Runs the cases under Tindral and (possibly rewritten) under CPython."""
    got = run_cases(tmp_path, cases, prelude)
    want = run_program(tmp_path, CPYTHON, case_program(cpython_cases or cases, prelude), "ref.py")
    assert_lines(cases, got, want)


# ---------------------------------------------------------------- integers

EDGES = [0, 1, -1, 2, -2, 7, 2**15, 2**16 - 1, 2**16, 2**29, 2**30 - 1, 2**30, 2**30 + 1,
         -2**30, -2**30 - 1, -2**30 + 1, 2**31 - 1, 2**31, -2**31, -2**31 - 1, 2**32 - 1,
         2**32, -2**32, 2**48 + 3, 2**63 - 1, -2**63, 2**64, -2**64 - 1, 10**30, -10**40]
BIT_SIZES = [3, 16, 29, 30, 31, 32, 33, 47, 64, 65, 100, 200, 333, 700, 1200]


def operand(rng):
    if rng.random() < 0.3:
        return rng.choice(EDGES)
    bits = rng.choice(BIT_SIZES)
    v = rng.getrandbits(bits) | (1 << (bits - 1)) if rng.random() < 0.8 else 2**bits - 1
    return -v if rng.random() < 0.5 else v


def pairs(seed, n):
    rng = random.Random(seed)
    return rng, [(operand(rng), operand(rng)) for _ in range(n)]


@pytest.mark.parametrize("op", ["+", "-", "*", "//", "%", "divmod", "cmp"])
def test_int_arithmetic_and_comparison(tmp_path, op):
    rng, ops = pairs(zlib.crc32(op.encode()), 400)
    # Divisors of every size, including some that divide the numerator exactly.
    ops += [(a * b, b) for a, b in ops[:60]]
    cases = []
    for a, b in ops:
        if op == "divmod":
            cases.append(f"divmod({a}, {b})")
        elif op == "cmp":
            cases.append(f"(({a}) < ({b}), ({a}) <= ({b}), ({a}) == ({b}), ({a}) != ({b}), "
                         f"({a}) > ({b}), ({a}) >= ({b}))")
        else:
            cases.append(f"({a}) {op} ({b})")
    compare_with_cpython(tmp_path, cases)


def structured(rng):
    """Digit patterns that drive long division into its rare corrections."""
    n = rng.choice([16, 31, 32, 48, 64, 96, 160, 320])
    return rng.choice([2**n - 1, 2**n + 1, 2**n - 2**(n // 2), (2**16 - 1) << n, (2**15 + 1) << n,
                       2**n + rng.getrandbits(16), (2**n - 1) * (2**(n // 2) - 1), 0x8000 << n, 0xFFFF8000 << n])


def test_int_division_on_structured_operands(tmp_path):
    rng = random.Random(19)
    cases = []
    for _ in range(400):
        b = structured(rng) * rng.choice([1, -1])
        q, r = structured(rng) * rng.choice([1, -1, 3]), rng.randrange(0, abs(b))
        a = q * b + r * rng.choice([1, -1])
        cases += [f"divmod({a}, {b})", f"({a}) // ({structured(rng)})", f"({structured(rng)}) % ({b})"]
    compare_with_cpython(tmp_path, cases)


def test_int_results_computed_from_variables_narrow_to_small(tmp_path):
    # Operands built at run time so that the operator code, not the parser, makes
    # the big values; results that fit must behave like small ints again.
    rng, ops = pairs(11, 150)
    cases = []
    for a, b in ops:
        cases += [f"(X({a}) + X({b})) - X({b}) == X({a})",
                  f"hash(X({a}) * X({b}) - X({b}) * X({a}) + X({a})) == hash({a})",
                  f"X({a}) - X({a}) + 5", f"type((X({a}) ^ X({a})) + 1).__name__"]
    prelude = "def X(v):\n    return (v * 3 - v) // 2\n"
    compare_with_cpython(tmp_path, cases, prelude=prelude)


def test_int_powers_and_modular_powers(tmp_path):
    rng = random.Random(5)
    cases, ref = [], []
    for _ in range(150):
        a = operand(rng)
        e = rng.randrange(0, 40 if abs(a) < 2**70 else 6)
        cases.append(f"({a}) ** {e}")
        ref.append(cases[-1])
    for _ in range(150):
        a, m = operand(rng), operand(rng) or 7
        e = rng.randrange(0, 30 if abs(a) < 2**40 else 4)
        # Three-argument pow is not offered; the long form meets CPython's pow.
        cases.append(f"({a}) ** {e} % ({m})")
        ref.append(f"pow({a}, {e}, {m})")
    cases.append("pow(3, 4, 5)")
    ref.append("exec('raise NotImplementedError')")
    compare_with_cpython(tmp_path, cases, ref)


def test_int_shifts_and_bitwise_with_negatives(tmp_path):
    rng, ops = pairs(7, 300)
    cases = []
    for a, b in ops:
        n = rng.choice([0, 1, 15, 16, 17, 29, 30, 31, 32, 47, 64, 100, rng.randrange(0, 1500)])
        cases += [f"({a}) << {n}", f"({a}) >> {n}", f"({a}) & ({b})", f"({a}) | ({b})",
                  f"({a}) ^ ({b})", f"~({a})", f"-({a})", f"abs({a})"]
    cases += ["1 >> -1", "(2**40) << -1", "(-1) >> 100", "(-2**40 - 1) >> 40"]
    compare_with_cpython(tmp_path, cases)


def test_int_to_and_from_bytes(tmp_path):
    rng = random.Random(9)
    cases = []
    for _ in range(400):
        v = operand(rng)
        need = (v.bit_length() + 8) // 8
        # CPython lets -1 into zero signed bytes; here an empty field holds only 0.
        length = max(1, need + rng.choice([-1, 0, 0, 1, 3]))
        order = rng.choice(["little", "big"])
        signed = rng.choice([True, False])
        cases.append(f"({v}).to_bytes({length}, '{order}', signed={signed})")
    for _ in range(150):
        raw = bytes(rng.getrandbits(8) for _ in range(rng.choice([0, 1, 2, 3, 4, 5, 8, 9, 17, 40])))
        cases.append(f"int.from_bytes({raw!r}, '{rng.choice(['little', 'big'])}')")
    cases += ["(5).to_bytes(-1)", "(0).to_bytes(0, 'big')", "(1).to_bytes(0, 'big')",
              "(-1).to_bytes(2, 'little')", "(2**40).to_bytes(5, 'big')"]
    compare_with_cpython(tmp_path, cases)


DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz"


def to_base(v, base, rng):
    if v == 0:
        return "0"
    out = []
    n = abs(v)
    while n:
        n, r = divmod(n, base)
        d = DIGITS[r]
        out.append(d.upper() if rng.random() < 0.5 else d)
    text = "".join(reversed(out))
    if rng.random() < 0.2 and len(text) > 2:
        cut = rng.randrange(1, len(text))
        text = text[:cut] + "_" + text[cut:]
    return ("-" if v < 0 else rng.choice(["", "+"])) + text


def test_int_parse_and_format_in_every_base(tmp_path):
    rng = random.Random(13)
    cases = []
    for _ in range(400):
        v, base = operand(rng), rng.randrange(2, 37)
        pad = rng.choice(["", " ", "  \t"])
        cases.append(f"int({pad + to_base(v, base, rng) + pad!r}, {base})")
    for _ in range(200):
        v = operand(rng)
        cases += [f"bin({v})", f"oct({v})", f"hex({v})", f"'%x %X %o %d' % (({v},) * 4)",
                  f"'{{:b}} {{:#o}} {{:x}} {{:#X}} {{:,}} {{:_x}} {{:_b}}'.format(*(({v},) * 7))",
                  f"int(str({v})) == {v}", f"int(hex({v}), 16) == int(oct({v}), 0) == {v}"]
    for base in range(2, 37):
        v = operand(rng)
        # Text in any base through the interpreter's own divmod loop.
        cases.append(f"to_base({v}, {base})")
    prelude = ("def to_base(v, b):\n"
               "    s, n = '', abs(v)\n"
               "    while n:\n"
               "        n, r = divmod(n, b)\n"
               "        s = '0123456789abcdefghijklmnopqrstuvwxyz'[r] + s\n"
               "    return ('-' if v < 0 else '') + (s or '0')\n")
    cases += ["int('0x1F', 10)", "int('010', 0)", "int('00', 0)", "int('0b101', 0)",
              "int('')", "int('-')", "int('12', 1)", "int('12', 37)", "int(' 0x1F ', 16)",
              "int('9' * 50) + 1", "int('-' + 'f' * 40, 16)"]
    compare_with_cpython(tmp_path, cases, prelude=prelude)


# ---------------------------------------------------------------- floats

F32 = np.float32
U32 = np.uint32


def bits_of(x):
    return int(np.array([x], dtype=F32).view(U32)[0])


def float_of(b):
    return np.array([b], dtype=U32).view(F32)[0]


def stored(x):
    """The value a float word holds: the two low bits copy bits 3..2; one NaN."""
    x = F32(x)
    if np.isnan(x):
        return float_of(0x7FC00000)
    b = bits_of(x) & ~3
    return float_of(b | ((b >> 2) & 3))


def decimal_exp(e, num):
    """num * 10**e as the parser computes it: 2**e exactly, then 5**e."""
    num = F32(num)
    if e == 0 or num == 0:
        return num
    with np.errstate(all="ignore"):
        num = F32(np.ldexp(num, e))
        if -10 <= e <= -1:
            return F32(num / F32(5 ** -e))
        return F32(num * F32(5.0 ** e))


MANT_LIMIT = 0x19999998


def parse_model(text):
    """The decimal parser: a 32-bit mantissa of at most ~10 digits, rounded once."""
    s = text.strip()
    neg = s[:1] == "-"
    if s[:1] in "+-":
        s = s[1:]
    low = s.lower()
    if low.startswith("inf") or low.startswith("nan"):
        v = F32("inf") if low.startswith("inf") else F32("nan")
        return -v if neg else v
    mant, extra, int_zeros, frac_zeros, exp, exp_neg = 0, 0, 0, 0, 0, False
    section = "int"
    i = 0
    while i < len(s):
        c = s[i]
        if section == "exp" and c.isdigit():
            if exp <= 107374180:
                exp = exp * 10 + int(c)
        elif c.isdigit():
            if c == "0" or mant >= MANT_LIMIT:
                if section == "int":
                    int_zeros += 1
                else:
                    frac_zeros += 1
            else:
                for _ in range(int_zeros):
                    if mant < MANT_LIMIT:
                        mant *= 10
                    else:
                        extra += 1
                int_zeros = 0
                for _ in range(frac_zeros):
                    if mant < MANT_LIMIT:
                        mant *= 10
                        extra -= 1
                frac_zeros = 0
                if mant < MANT_LIMIT:
                    mant = mant * 10 + int(c)
                    extra -= section == "frac"
                elif section == "int":
                    extra += 1
        elif c == "." and section == "int":
            section = "frac"
        elif c in "eE" and section != "exp":
            section = "exp"
            if s[i + 1:i + 2] in ("+", "-"):
                exp_neg = s[i + 1] == "-"
                i += 1
        elif c != "_":
            break
        i += 1
    v = decimal_exp((-exp if exp_neg else exp) + extra + int_zeros, F32(mant))
    return -v if neg else v


def random_float(rng):
    kind = rng.random()
    if kind < 0.1:
        return float_of(rng.choice([0, 0x80000000, 0x7F800000, 0xFF800000, 0x7F7FFFFF, 0x00800000,
                                    0x00000001, 0x807FFFFF, 0x3F800000, 0x3DCCCCCD]))
    exp = rng.randrange(1, 255) if kind < 0.95 else 0  # some subnormals
    return float_of((rng.getrandbits(1) << 31) | (exp << 23) | rng.getrandbits(23))


def float_prelude():
    return ("from array import array\n"
            "def F(b):\n"
            "    return array('f', b.to_bytes(4, 'little'))[0]\n"
            "def B(x):\n"
            "    return hex(int.from_bytes(bytes(array('f', [x])), 'little'))\n")


def run_float_cases(tmp_path, cases):
    return run_cases(tmp_path, cases, float_prelude())


def result_text(v):
    if isinstance(v, tuple):
        return "(" + ", ".join(result_text(x) for x in v) + ")"
    if isinstance(v, str):
        return v
    return hex(bits_of(stored(v)))


def model_binary(op, x, y):
    with np.errstate(all="ignore"):
        if op in ("/", "//", "%", "divmod") and y == 0:
            return "ZeroDivisionError"
        if op == "+":
            return x + y
        if op == "-":
            return x - y
        if op == "*":
            return x * y
        if op == "/":
            return x / y
        mod = F32(np.fmod(x, y))
        div = F32((x - mod) / y)
        if mod == 0:
            mod = F32(np.copysign(F32(0), y))
        elif (mod < 0) != (y < 0):
            mod = F32(mod + y)
            div = F32(div - F32(1))
        if div == 0:
            quot = F32(np.copysign(F32(0), x / y))
        else:
            quot = F32(np.floor(div))
            if div - quot > F32(0.5):
                quot = F32(quot + F32(1))
        return {"%": mod, "//": quot, "divmod": (quot, mod)}[op]


@pytest.mark.parametrize("op", ["+", "-", "*", "/", "//", "%", "divmod"])
def test_float_arithmetic_matches_float32_model(tmp_path, op):
    rng = random.Random(zlib.crc32(op.encode()))
    cases, want = [], []
    for _ in range(500):
        x, y = stored(random_float(rng)), stored(random_float(rng))
        if rng.random() < 0.2 and np.isfinite(x):  # cancellation and exact quotients
            with np.errstate(all="ignore"):
                y = stored(x * F32(rng.choice([1, -1, 2, 0.5, 3])))
        if op in ("//", "%", "divmod") and not (np.isfinite(x) and np.isfinite(y)):
            continue
        expr = f"divmod(F({bits_of(x)}), F({bits_of(y)}))" if op == "divmod" \
            else f"F({bits_of(x)}) {op} F({bits_of(y)})"
        cases.append(f"BT({expr})")
        want.append(result_text(model_binary(op, x, y)))
    got = run_cases(tmp_path, cases, float_prelude() + (
        "def BT(v):\n"
        "    return '(' + ', '.join(B(x) for x in v) + ')' if isinstance(v, tuple) else B(v)\n"))
    assert_lines(cases, got, want)


def test_float_comparisons_and_int_mixes_match_model(tmp_path):
    rng = random.Random(21)
    cases, want = [], []
    for _ in range(300):
        x, y = stored(random_float(rng)), stored(random_float(rng))
        if rng.random() < 0.3:
            y = x
        cases.append(f"(F({bits_of(x)}) < F({bits_of(y)}), F({bits_of(x)}) == F({bits_of(y)}), "
                     f"F({bits_of(x)}) >= F({bits_of(y)}))")
        want.append(str((bool(x < y), bool(x == y), bool(x >= y))))
        n = rng.choice([0, 1, -3, 2**24 + 1, 2**30 - 1, 2**40 + 1, -2**31])
        cases.append(f"B(F({bits_of(x)}) + {n})")
        with np.errstate(all="ignore"):
            want.append(result_text(x + F32(n)))
    assert_lines(cases, run_float_cases(tmp_path, cases), want)


def decimal_texts(rng, n):
    texts = ["0.1", "1e-50", "3e38", "4e38", "1e129", ".5", "5.", "1_0.5", "1e-40", "1e-45",
             "0.000000000000000000000000000000000000011754943", "340282346638528859811704183484516925440",
             "123456789012345678", "0.30000001", "1.17549435e-38", "9999999999", "16777217"]
    for _ in range(n):
        digits = "0" * rng.choice([0, 0, 1, 5, 30]) + "".join(rng.choice("0123456789") for _ in range(rng.randrange(1, 14)))
        digits += "0" * rng.choice([0, 0, 2, 25])
        point = rng.randrange(0, len(digits) + 1)
        text = digits[:point] + "." + digits[point:] if rng.random() < 0.7 else digits
        if rng.random() < 0.6:
            text += rng.choice(["e", "E"]) + rng.choice(["", "+", "-"]) + str(rng.choice([rng.randrange(0, 46), rng.randrange(0, 90)]))
        texts.append(rng.choice(["", "-", "+"]) + text)
    return texts


def test_float_parsing_matches_decimal_model(tmp_path):
    texts = decimal_texts(random.Random(3), 1500)
    cases = [f"B(float({t!r}))" for t in texts]
    want = [result_text(parse_model(t)) for t in texts]
    assert_lines(cases, run_float_cases(tmp_path, cases), want)


def significant_digits(text):
    mant = text.lstrip("-").split("e")[0].replace(".", "").lstrip("0")
    return len(mant.rstrip("0")) or 1


def test_float_repr_reads_back_in_few_digits(tmp_path):
    rng = random.Random(17)
    values = [stored(random_float(rng)) for _ in range(800)]
    values = [v for v in values if np.isfinite(v)]
    cases = [f"repr(F({bits_of(v)}))" for v in values]
    got = run_float_cases(tmp_path, cases)
    bad = []
    for v, text in zip(values, got):
        back = parse_model(text)
        digits = significant_digits(text)
        six = parse_model("%.5e" % float(v))
        exp_form = "e" in text
        mag = abs(float(v))
        problems = [
            (bits_of(back) & ~3) != (bits_of(v) & ~3) and "does not read back",
            digits > 9 and "more than 9 digits",
            (bits_of(six) & ~3) == (bits_of(v) & ~3) and digits > 6 and "6 digits would do",
            mag != 0 and exp_form != (mag >= 1e16 or mag < 1e-4) and "wrong notation",
            not exp_form and "." not in text and "no decimal point",
        ]
        problems = [p for p in problems if p]
        if problems:
            bad.append(f"{hex(bits_of(v))} ({float(v)!r}) printed {text}: {', '.join(problems)}")
    assert not bad, "\n".join(bad[:15])


# ---------------------------------------------------------------- format specs

def random_spec(rng, for_text):
    # The fill is one byte here: a multi-byte fill character is refused.
    fill = rng.choice(["", "", "*", "0", " ", "x"])
    align = rng.choice(["", "", "<", ">", "^", "="])
    spec = (fill if align else "") + align
    if not for_text:
        spec += rng.choice(["", "", "+", "-", " "]) + rng.choice(["", "", "#"])
    # Zeros right-aligned by '>' pad after the sign here, like '=' (CPython puts them before it).
    zero_flag = rng.choice(["", "", "0"]) if align != ">" else ""
    if align == ">" and fill == "0":
        spec = "*>"
    spec += zero_flag + rng.choice(["", "", "1", "5", "12", "30"])
    if not for_text:
        spec += rng.choice(["", "", ",", "_"])
    else:
        spec += rng.choice(["", "", ".0", ".2", ".7"])
    types = "s" if for_text else "bcdoxXn"
    return spec + rng.choice(["", ""] + list(types))


def test_format_specs_match_cpython_on_ints_and_text(tmp_path):
    """Random specs from the mini-language. Some combinations CPython refuses
    (a separator with 'n' or 'x', say) are accepted here; those only must not fault."""
    rng = random.Random(31)
    cases = []
    for _ in range(1500):
        text = rng.random() < 0.3
        value = repr(rng.choice(["", "ab", "héllo", "x" * 20])) if text else \
            str(rng.choice([0, 1, -1, 65, 255, -4096, 2**31, -2**40, 10**20, operand(rng)]))
        cases.append(f"repr('{{:{random_spec(rng, text)}}}'.format({value}))")
    got = run_cases(tmp_path, cases)
    want = run_program(tmp_path, CPYTHON, case_program(cases), "ref.py")
    assert len(got) == len(want)
    bad = []
    for c, g, w in zip(cases, got, want):
        cpython_refused = w.endswith("Error") and not w.startswith("'")
        if not cpython_refused and g != w:
            bad.append(f"{c}\n    tindral: {g}\n    expected: {w}")
    assert not bad, f"{len(bad)} of {len(cases)} cases differ:\n" + "\n".join(bad[:20])


def int_to_float_model(n):
    """Small ints convert in one rounding; big ones digit by digit, rounding at each step."""
    if -2**30 <= n < 2**30:
        return F32(n)
    digits = []
    m = abs(n)
    while m:
        digits.append(m & 0xFFFF)
        m >>= 16
    v = F32(0)
    with np.errstate(all="ignore"):
        for d in reversed(digits):
            v = F32(v * F32(65536) + F32(d))
    return -v if n < 0 else v


def test_int_float_conversions_match_model(tmp_path):
    rng = random.Random(23)
    cases, want = [], []
    for _ in range(300):
        n = operand(rng)
        cases.append(f"B(float({n}))")
        want.append(result_text(int_to_float_model(n)))
    for _ in range(300):
        x = stored(random_float(rng))
        cases.append(f"int(F({bits_of(x)}))")
        want.append(str(int(x)) if np.isfinite(x) else ("ValueError" if np.isnan(x) else "OverflowError"))
    assert_lines(cases, run_float_cases(tmp_path, cases), want)


# ---------------------------------------------------------------- text methods

def random_text(rng, alphabet="ab c,\n"):
    return "".join(rng.choice(alphabet) for _ in range(rng.randrange(0, 12)))


def random_method_call(rng):
    """One str or bytes method call; bounds and needles where the rules here
    differ from CPython (empty needles past the range, rsplit(None, n), odd
    center padding) are left out."""
    text = random_text(rng)
    sub = random_text(rng, "abc,") [:3] or "a"
    n = len(text)
    bounds = rng.choice([(), (rng.randrange(-n - 2, n + 3),), (rng.randrange(0, n + 1), rng.randrange(-n - 2, n + 3))])
    if bounds and bounds[0] > n:
        bounds = ()
    name, args = rng.choice([
        ("find", (sub, *bounds)), ("rfind", (sub, *bounds)), ("count", (sub, *bounds)), ("index", (sub, *bounds)),
        ("rindex", (sub, *bounds)), ("startswith", (sub, *bounds)), ("endswith", (sub, *bounds)),
        ("split", rng.choice([(), (None, rng.randrange(-1, 4)), (sub,), (sub, rng.randrange(-1, 4))])),
        ("rsplit", rng.choice([(), (sub,), (sub, rng.randrange(-1, 4))])), ("partition", (sub,)), ("rpartition", (sub,)),
        ("replace", (sub, rng.choice(["", "X", "YY"]), *rng.choice([(), (rng.randrange(-1, 4),)]))),
        ("strip", rng.choice([(), (sub,)])), ("lstrip", rng.choice([(), (sub,)])), ("rstrip", rng.choice([(), (sub,)])),
        ("splitlines", rng.choice([(), (True,)])), ("center", (len(text) + 2 * rng.randrange(0, 3),)),
        ("upper", ()), ("lower", ()), ("isspace", ()), ("isalpha", ()), ("islower", ()), ("join", ([text, sub],)),
    ])
    if rng.random() < 0.4:
        as_bytes = lambda a: a.encode() if isinstance(a, str) else [x.encode() for x in a] if isinstance(a, list) else a
        return f"{text.encode()!r}.{name}(*{tuple(as_bytes(a) for a in args)!r})"
    return f"{text!r}.{name}(*{args!r})"


def test_text_methods_match_cpython(tmp_path):
    rng = random.Random(37)
    cases = [f"repr({random_method_call(rng)})" for _ in range(3000)]
    compare_with_cpython(tmp_path, cases)


# ---------------------------------------------------------------- sequences

SEQ_PRELUDE = """\
def apply(kind, ops):
    s = kind(range(6))
    for op, a, b, v in ops:
        if op == 'set':
            s[a:b] = kind(v)
        elif op == 'del':
            del s[a:b]
        elif op == 'item':
            s[a] = v[0] if v else 0
        elif op == 'ins':
            s.insert(a, b)
        elif op == 'pop':
            s.pop(a)
        elif op == 'ext':
            s.extend(kind(v))
        elif op == 'get':
            s = s[a:b:v[0] if v and v[0] else None]
    return list(s)  # CPython's bytearray repr escapes quotes oddly
"""


def random_seq_ops(rng, allow_del):
    ops = []
    for _ in range(rng.randrange(1, 8)):
        a, b = rng.randrange(-9, 10), rng.randrange(-9, 10)
        v = [rng.randrange(0, 100) for _ in range(rng.randrange(0, 5))]
        op = rng.choice(["set", "item", "ext", "get"] + (["del", "ins", "pop"] if allow_del else []))
        if op == "get" and v:
            v[0] = rng.choice([0, 1, 2, -1, -3] if allow_del else [0, 1])
        ops.append((op, a, b, v))
    return ops


def test_sequence_edits_match_cpython(tmp_path):
    """Runs of slice stores, deletions, item stores and step slices on lists and bytearrays."""
    rng = random.Random(41)
    cases = []
    for _ in range(600):
        cases.append(f"apply(list, {random_seq_ops(rng, True)!r})")
        # bytearray has no slice deletion or step slices here, and no insert or pop.
        cases.append(f"apply(bytearray, {random_seq_ops(rng, False)!r})")
    compare_with_cpython(tmp_path, cases, prelude=SEQ_PRELUDE)


MAP_PRELUDE = """\
def apply_map(ops):
    d, s = {}, set()
    out = []
    for op, k, v in ops:
        try:
            if op == 'set':
                d[k] = v
            elif op == 'del':
                del d[k]
            elif op == 'pop':
                out.append(d.pop(k, v))
            elif op == 'setdefault':
                out.append(d.setdefault(k, v))
            elif op == 'update':
                d.update({k: v, v: k})
            elif op == 'get':
                out.append(d.get(k))
            elif op == 'add':
                s.add(k)
            elif op == 'discard':
                s.discard(k)
            elif op == 'remove':
                s.remove(k)
            elif op == 'sym':
                s ^= {k, v}
            elif op == 'inter':
                s &= {k, v} | set(d)
            elif op == 'diff':
                s -= {k}
        except KeyError:
            out.append('KeyError')
    # Which of two equal items (1, 1.0, True) a set keeps is not fixed: numbers show as ints.
    canon = [int(x) if type(x) in (bool, float) else x for x in s]
    return sorted(d.items(), key=repr), sorted(canon, key=repr), out, len(d), len(s)
"""


def random_key(rng):
    return rng.choice([rng.randrange(-5, 20), rng.randrange(-5, 20) * 1.0, 2**40 + rng.randrange(3), "k%d" % rng.randrange(6),
                       (rng.randrange(3), "t"), True, None, b"b", frozenset({rng.randrange(3)})])


def test_dict_and_set_edits_match_cpython(tmp_path):
    """Runs of stores, deletions and set algebra over keys of every hashable kind,
    including ints equal to floats; results are sorted since table order differs."""
    rng = random.Random(43)
    names = ["set", "del", "pop", "setdefault", "update", "get", "add", "discard", "remove", "sym", "inter", "diff"]
    cases = []
    for _ in range(400):
        ops = [(rng.choice(names), random_key(rng), rng.randrange(100)) for _ in range(rng.randrange(1, 40))]
        cases.append(f"apply_map({ops!r})")
    compare_with_cpython(tmp_path, cases, prelude=MAP_PRELUDE)


def test_percent_format_of_ints_and_text_matches_cpython(tmp_path):
    rng = random.Random(47)
    cases = []
    for _ in range(1500):
        flags = "".join(rng.sample("-+ #0", rng.randrange(0, 4)))
        width = rng.choice(["", "", "1", "6", "13", "*"])
        prec = rng.choice(["", "", ".0", ".1", ".4", ".12", ".*"])
        text = rng.random() < 0.25
        conv = rng.choice("sr") if text else rng.choice("diuoxXc")
        value = repr(rng.choice(["", "ab", "héllo"])) if text else \
            str(rng.choice([0, 1, -1, 7, 255, 0x10FFFF, -4096, 2**31, -2**40, 10**20, True, operand(rng)]))
        # A negative '*' width left-adjusts; a negative '*' precision means none here (CPython: 0).
        stars = [str(rng.randrange(-8, 9)) for star in (width,) if "*" in star] + \
            [str(rng.randrange(0, 9)) for star in (prec,) if "*" in star]
        args = ", ".join(stars + [value])
        if conv == "c" and not text:
            args = ", ".join(stars + [str(rng.randrange(32, 0x3000))])
        # Code points, since CPython's repr escapes the characters it deems unprintable.
        cases.append(f"[ord(c) for c in '%{flags}{width}{prec}{conv}|' % ({args},)]")
    compare_with_cpython(tmp_path, cases)


def test_equal_ints_and_floats_hash_alike(tmp_path):
    rng = random.Random(53)
    cases = []
    for _ in range(400):
        e = rng.randrange(0, 128)
        x = stored(F32(rng.getrandbits(24)) * F32(2.0) ** (e - 23) * F32(rng.choice([1, -1])))
        if x != np.floor(x) or not np.isfinite(x):
            continue
        b = bits_of(x)
        cases.append(f"(hash(F({b})) == hash(int(F({b}))), {{int(F({b})): 1}}.get(F({b})), F({b}) in {{int(F({b}))}}, "
                     f"{{F({b}): 2}}.get(int(F({b}))))")
    got = run_float_cases(tmp_path, cases)
    assert_lines(cases, got, ["(True, 1, True, 2)"] * len(cases))


def test_fixed_and_exponent_formats_have_their_digits(tmp_path):
    """'%.Nf' and '%.Ne' texts: N digits after the point (a fixed text too long
    for the formatter's buffer turns general), and a value within half a unit
    of the last digit, widened by the four floats that share the 30 stored bits
    and by the zeros written past the ninth significant digit."""
    rng = random.Random(59)
    values, cases = [], []
    for _ in range(600):
        x = stored(random_float(rng))
        if not np.isfinite(x) or abs(x) > 1e29:
            continue
        p, kind = rng.randrange(0, 10), rng.choice("fe")
        if kind == "f" and abs(x) < 1e-3:
            p = rng.randrange(0, 4)
        values.append((x, p, kind))
        cases.append(f"'%.{p}{kind}' % F({bits_of(x)})")
    got = run_float_cases(tmp_path, cases)
    bad = []
    for (x, p, kind), text, case in zip(values, got, cases):
        if kind == "f" and "e" in text:
            continue  # switched to general notation
        mant = text.split("e")[0]
        frac = mant.split(".")[1] if "." in mant else ""
        exp10 = int(text.split("e")[1]) if kind == "e" else 0
        mag = abs(float(x))
        digits_shown = len(mant.lstrip("-").replace(".", "").lstrip("0"))
        slack = 4 * float(np.spacing(F32(mag))) + (mag * 1e-8 if digits_shown > 9 else 0)
        int_digits = len(mant.lstrip("-").split(".")[0])
        # The zeros past the ninth digit stop where the formatter's buffer ends.
        capped = kind == "f" and int_digits + p > 26
        problems = [
            len(frac) != p and not capped and "wrong digit count",
            kind == "e" and len(mant.lstrip("-").split(".")[0]) != 1 and "mantissa not one digit",
            abs(float(text) - float(x)) > 10.0 ** (exp10 - p) / 2 * 1.0001 + slack and "value off",
        ]
        problems = [q for q in problems if q]
        if problems:
            bad.append(f"{case} ({float(x)!r}) gave {text}: {', '.join(problems)}")
    assert not bad, "\n".join(bad[:15])
