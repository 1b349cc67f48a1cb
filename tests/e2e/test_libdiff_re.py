"""re against CPython's re over random patterns of the supported syntax.

Each pattern is built as a tree and written twice: in the board's syntax and
in CPython's, where the two spell one thing apart (`$` is CPython's `\\Z`,
`\\b` the backspace byte, an unknown letter escape the letter itself, `.`
matches a newline under DOTALL, classes are ASCII). Quantified pieces never
match empty, since repeating an empty match is where a plain backtracking
matcher and CPython differ. split and sub stop at the first empty match
on the board; their expectations come from CPython's search run in that loop.
"""
import random
import re

from libcheck import run

SUBJECT_CHARS = "aaabbbcc01 9_-.\n\t\x08xé"
LITERALS = "abcx09_ -"
SPECIALS = ".^$*+?()[]|\\"


class Pat:
    """A pattern piece in both spellings; `nullable` when it can match empty, `code` when it
    compiles to at least one instruction (a quantifier needs one before it)."""

    def __init__(self, board, cpython, nullable, groups=0, code=True):
        self.board, self.cpython, self.nullable, self.groups, self.code = board, cpython, nullable, groups, code


def literal(rnd):
    kind = rnd.random()
    if kind < 0.7:
        c = rnd.choice(LITERALS)
        return Pat(c, re.escape(c), False)
    if kind < 0.85:
        c = rnd.choice(SPECIALS)
        return Pat("\\" + c, "\\" + c, False)
    esc, byte = rnd.choice([("n", "\n"), ("t", "\t"), ("b", "\x08"), ("q", "q"), ("k", "k"), ("-", "-")])
    return Pat("\\" + esc, re.escape(byte), False)


def char_class(rnd):
    items = []
    for _ in range(rnd.randrange(1, 4)):
        k = rnd.random()
        if k < 0.3:
            lo, hi = sorted(rnd.sample("abcx09", 2))
            items.append(f"{lo}-{hi}")
        elif k < 0.5:
            items.append("\\" + rnd.choice("dDsSwW"))
        elif k < 0.6:
            items.append(rnd.choice(["\\n", "\\t", "\\]", "\\\\", "\\b"]))
        else:
            items.append(rnd.choice("abcx9_. "))
    if rnd.random() < 0.2:
        items.append("-")  # a literal just before the closing bracket
    body = ("^" if rnd.random() < 0.3 else "") + "".join(items)
    return Pat(f"[{body}]", f"[{body}]", False)


def atom(rnd, depth):
    k = rnd.random()
    if k < 0.45:
        return literal(rnd)
    if k < 0.55:
        return Pat(".", ".", False)
    if k < 0.65:
        c = "\\" + rnd.choice("dDsSwW")
        return Pat(c, c, False)
    if k < 0.78:
        return char_class(rnd)
    if k < 0.83:
        return rnd.choice([Pat("^", "^", True), Pat("$", r"\Z", True)])
    if depth > 2:
        return literal(rnd)
    inner = alternation(rnd, depth + 1)
    if rnd.random() < 0.3:
        return Pat(f"(?:{inner.board})", f"(?:{inner.cpython})", inner.nullable, inner.groups, inner.code)
    return Pat(f"({inner.board})", f"({inner.cpython})", inner.nullable, inner.groups + 1)


def quantified(rnd, depth):
    a = atom(rnd, depth)
    if a.code and a.board not in ("^", "$") and rnd.random() < 0.35:
        ops = ["?", "??"] if a.nullable else ["*", "+", "?", "*?", "+?", "??"]
        q = rnd.choice(ops)
        return Pat(a.board + q, a.cpython + q, a.nullable or q[0] in "*?", a.groups)
    return a


def sequence(rnd, depth):
    items = [quantified(rnd, depth) for _ in range(rnd.randrange(0 if depth else 1, 4))]
    return Pat("".join(p.board for p in items), "".join(p.cpython for p in items),
               all(p.nullable for p in items), sum(p.groups for p in items), any(p.code for p in items))


def alternation(rnd, depth):
    alts = [sequence(rnd, depth) for _ in range(1 if rnd.random() < 0.6 else rnd.randrange(2, 4))]
    return Pat("|".join(a.board for a in alts), "|".join(a.cpython for a in alts),
               any(a.nullable for a in alts), sum(a.groups for a in alts), len(alts) > 1 or alts[0].code)


def subject(rnd):
    return "".join(rnd.choice(SUBJECT_CHARS) for _ in range(rnd.randrange(0, 12)))


def summary(m):
    if m is None:
        return "None"
    return repr([m.span(i) for i in range(len(m.groups()) + 1)] + [m.group(0), m.groups()])


def cpython_split(r, s, maxsplit):
    out, pos, n = [], 0, 0
    while maxsplit <= 0 or n < maxsplit:
        m = r.search(s, pos)
        if m is None or m.end() == m.start():
            break
        if r.groups:
            return "NotImplementedError"
        out.append(s[pos:m.start()])
        pos, n = m.end(), n + 1
    return repr(out + [s[pos:]])


def cpython_sub(r, repl, s, count, same="same"):
    out, pos, n = [], 0, 0
    while count <= 0 or n < count:
        m = r.search(s, pos)
        if m is None or m.end() == m.start():
            break
        out += [s[pos:m.start()], repl(m) if callable(repl) else m.expand(repl)]
        pos, n = m.end(), n + 1
    return repr("".join(out) + s[pos:]) if n else same


BOARD_PROGRAM = """
import re
def summary(m):
    if m is None:
        return "None"
    return repr([m.span(i) for i in range(len(m.groups()) + 1)] + [m.group(0), m.groups()])
def attempt(f):
    try:
        return f()
    except Exception as e:
        return type(e).__name__
for pat, subjects in CASES:
    r = re.compile(pat)
    for s in subjects:
        b = s.encode()
        print(summary(r.search(s)), summary(r.match(s)), summary(re.search(pat, b)), summary(re.match(r, b)))
        p = len(s) // 3
        print(summary(r.search(s, p)), summary(r.match(s, p, len(s) - 1)), summary(r.search(b, -3, 99)))
        print(attempt(lambda: repr(r.split(s))), attempt(lambda: repr(r.split(s, 1))))
        subbed = r.sub(TEMPLATE, s)
        print("same" if subbed is s else repr(subbed), attempt(lambda: repr(r.sub(lambda m: "<" + m.group(0) + ">", s, 2))))
"""


def template_for(groups):
    if groups == 0:
        return r"[\g<0>\\]"
    return r"[\1|\g<%d>" % groups + ("]" if groups < 2 else r"|\2]")


def expected(cpat, subjects, template):
    flags = re.DOTALL | re.ASCII
    r = re.compile(cpat, flags)
    rb = re.compile(cpat.encode(), re.DOTALL)
    lines = []
    for s in subjects:
        b = s.encode()
        p = len(s) // 3
        lines.append(f"{summary(r.search(s))} {summary(r.match(s))} {summary(rb.search(b))} {summary(rb.match(b))}")
        lines.append(f"{summary(r.search(s, p))} {summary(r.match(s, p, len(s) - 1))} {summary(rb.search(b, 0, 99))}")
        lines.append(f"{cpython_split(r, s, 0)} {cpython_split(r, s, 1)}")
        lines.append(f"{cpython_sub(r, template, s, 0)} "
                     f"{cpython_sub(r, lambda m: '<' + m.group(0) + '>', s, 2, repr(s))}")
    return lines


def test_random_patterns_agree_with_cpython(tmp_path):
    rnd = random.Random(5)
    patterns = []
    while len(patterns) < 600:
        p = alternation(rnd, 0)
        if p.groups <= 9 and len(p.board) <= 40:  # short enough for 8-bit jumps
            patterns.append(p)
    for start in range(0, len(patterns), 100):
        chunk = patterns[start:start + 100]
        by_groups = {}
        for p in chunk:
            by_groups.setdefault(p.groups, []).append(p)
        for groups, pats in by_groups.items():
            cases = [(p, [subject(rnd) for _ in range(4)] + [""]) for p in pats]
            template = template_for(groups)
            prog = BOARD_PROGRAM.replace("TEMPLATE", repr(template)).replace(
                "CASES", repr([(p.board, subs) for p, subs in cases]))
            got = run(prog, tmp_path)
            want = [line for p, subs in cases for line in expected(p.cpython, subs, template)]
            for i, (g, w) in enumerate(zip(got, want)):
                p, subs = cases[i // 20]
                assert g == w, (p.board, subs[i // 4 % 5], i % 4)
            assert len(got) == len(want)


TOO_COMPLEX = "ValueError regex too complex"
REFUSALS = [
    ("(", TOO_COMPLEX), ("(a", TOO_COMPLEX), ("((a)", TOO_COMPLEX), ("*a", TOO_COMPLEX), ("+", TOO_COMPLEX),
    ("?", TOO_COMPLEX), ("a|*", TOO_COMPLEX), ("(*a)", TOO_COMPLEX), ("(?:+)", TOO_COMPLEX), ("[a", TOO_COMPLEX),
    ("[", TOO_COMPLEX), ("[^", TOO_COMPLEX), ("a\\", TOO_COMPLEX), ("(?P<n>a)", TOO_COMPLEX), ("(?=a)", TOO_COMPLEX),
    ("(?", TOO_COMPLEX), ("[\x00]", TOO_COMPLEX), ("[a-\x00]", TOO_COMPLEX), ("[a-\\d]", TOO_COMPLEX),
    ("(a)" * 64, TOO_COMPLEX), ("[" + "a" * 128 + "]", TOO_COMPLEX), ("(?:" + "a" * 130 + ")*", TOO_COMPLEX),
    ("a" * 130 + "|b", TOO_COMPLEX), ("(?:" + "ab" * 70 + ")+", TOO_COMPLEX),
    ("a)", "ValueError Error in regex"), (")", "ValueError Error in regex"), ("(a))b", "ValueError Error in regex"),
    ("a|b)", "ValueError Error in regex"),
]
# Limits that still compile, with a subject each: the answer is CPython's.
AT_LIMITS = [("(a)" * 63, "a" * 63), ("[" + "b" * 126 + "a]", "xa"), ("(?:" + "a" * 50 + ")*", "a" * 105),
             ("a" * 300, "b" + "a" * 300), ("\x00b", "a\x00b")]


def test_malformed_patterns_and_limits(tmp_path):
    prog = f"""
import re
for pat in {[p for p, _ in REFUSALS]!r}:
    try:
        re.compile(pat)
        print("compiled")
    except Exception as e:
        print(type(e).__name__, e)
for pat, s in {AT_LIMITS!r}:
    m = re.compile(pat).search(s)
    print(m.span(), len(m.groups()), m.groups()[-1:])
"""
    want = [w for _, w in REFUSALS]
    for pat, s in AT_LIMITS:
        m = re.search(pat, s)
        want.append(f"{m.span()} {len(m.groups())} {m.groups()[-1:]}")
    assert run(prog, tmp_path) == want


def test_match_objects_sub_templates_and_deep_backtracking(tmp_path):
    prog = r"""
import re
def attempt(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, e)
m = re.match("(a)(x)?", "ab")
s = "xyz"
for f in (lambda: m.group(2), lambda: m.group(3), lambda: m.group(-1), lambda: m.span(3), lambda: m.start(-1),
          lambda: m.end(2), lambda: re.sub("(a)", r"\2", "a"), lambda: re.sub("(a)", r"\g<2>", "a"),
          lambda: re.sub("(a)", r"\g<1", "ab"), lambda: re.sub("a", r"\n\q\\", "a"),
          lambda: re.sub("(a)", r"\01", "a"), lambda: re.sub("(b)|(a)", r"[\1\2]", "ab"),
          lambda: re.sub("a*", "-", "bc"), lambda: re.sub("q", "-", s) is s, lambda: re.compile("q").sub("-", s) is s,
          lambda: re.sub("a", "b", "aaa", -1), lambda: re.compile("(a)").split("bcd"),
          lambda: re.compile("(a)").split("bad"), lambda: re.compile(",").split("a,b,c", -1),
          lambda: re.compile("x*").split("axb"), lambda: re.sub("a", 5, "a"), lambda: re.search(5, "a"),
          lambda: re.search("a", 5), lambda: re.compile("a").match(["a"]), lambda: re.compile("a", 99).flags,
          lambda: re.match("a", "a", 1, 2, 3).span(), lambda: re.compile("(a)|b").match("b").groups(),
          lambda: re.compile("(a*)*").match("b"), lambda: re.compile("(?:a|b)*c").match("ab" * 20000),
          lambda: re.compile("(a|b)*").match("ab" * 30).span(1)):
    attempt(f)
print(repr(re.compile("a")).startswith("<re "), repr(m))
# Positions in a str count characters, whatever their width in bytes.
r = re.compile("b|$")
print([tuple(m and m.span() for m in (r.match(s, p), r.search(s, p, e)))
       for s in ("éb", "ééb€b") for p, e in ((1, 2), (2, 3), (1, 1), (9, 9))])
# A group reference past the last group is named as written.
for t in (r"\5", r"\g<7>", r"\g<4294967297>", r"\99999999999999"):
    attempt(lambda: re.sub("(a)", t, "a"))
"""
    want = ["None", "IndexError 3", "IndexError -1", "IndexError 3", "IndexError -1", "-1",
            "IndexError 2", "IndexError 2", "'ab'", "'nq\\\\'", "'a'", "'[a][b]'", "'bc'", "True", "True",
            "'bbb'", "['bcd']", "NotImplementedError splitting with sub-captures", "['a', 'b', 'c']", "['axb']"]
    got = run(prog, tmp_path)
    assert got[:len(want)] == want
    # Bad argument kinds are refused with an error; which one is the type layer's business.
    assert all(line.split()[0].endswith("Error") for line in got[20:24]), got[20:24]
    assert got[24].startswith("AttributeError") and got[25:27] == ["(0, 1)", "(None,)"]
    # A loop whose body matches empty ends and matches, as CPython's does; a subject that needs
    # backtracking too deep ends in the recursion error rather than a crash; a long but shallow
    # answer still comes.
    assert got[27:29] == ["<match num=2>", "RuntimeError maximum recursion depth exceeded"]
    assert got[29:31] == ["(59, 60)", "True <match num=3>"]
    r = re.compile("b|$")
    spans = [tuple(m and m.span() for m in (r.match(s, p), r.search(s, p, e)))
             for s in ("éb", "ééb€b") for p, e in ((1, 2), (2, 3), (1, 1), (9, 9))]
    assert got[31] == repr(spans)
    assert got[32:] == ["IndexError 5", "IndexError 7", "IndexError 4294967297", "IndexError 99999999999999"]

