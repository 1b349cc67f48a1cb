# Built-ins that parse their arguments against a table of names: required
# names, keyword-only names given by position, names given twice, unknown
# names, and table defaults.
cases = [
    ("enumerate()", lambda: enumerate()), ("enumerate(iterable=[7])", lambda: list(enumerate(iterable=[7]))),
    ("enumerate([], 1, start=2)", lambda: enumerate([], 1, start=2)),
    ("enumerate([], 1, 2)", lambda: enumerate([], 1, 2)), ("enumerate([], star=1)", lambda: enumerate([], star=1)),
    ("enumerate('ab', start=5)", lambda: list(enumerate("ab", start=5))),
    ("sorted([], keyy=1)", lambda: sorted([], keyy=1)), ("sorted([], None)", lambda: sorted([], None)),
    ("sorted([2, 1], key=None, **{'key': 1})", lambda: sorted([2, 1], key=None, **{"key": 1})),
    ("[].sort(None)", lambda: [].sort(None)), ("[].sort(kee=None)", lambda: [].sort(kee=None)),
    ("[3, 1].sort(reverse=1)", lambda: [3, 1].sort(reverse=1)),
    ("property(None, None, None, None, None)", lambda: property(None, None, None, None, None)),
    ("property(fget=len)", lambda: property(fget=len)), ("property(doc='x').fget", lambda: property(doc="x").fget),
    ("open()", lambda: open()), ("str(b'a', encoding='utf-8')", lambda: str(b"a", encoding="utf-8")),
    ("print(1, 2, sep=None)", lambda: print(1, 2, sep=None)), ("print(end=5)", lambda: print(end=5)),
    ("max([], 5)", lambda: max([], 5)), ("max([], default=5)", lambda: max([], default=5)),
    ("max([])", lambda: max([])), ("min([3, 1, 2], key=lambda v: -v)", lambda: min([3, 1, 2], key=lambda v: -v)),
]
for text, fn in cases:
    try:
        print(text, "->", repr(fn()))
    except Exception as e:
        print(text, "->", type(e).__name__ + ":", e)
