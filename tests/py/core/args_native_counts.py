# Count checks of built-in functions and methods: fixed counts, ranges, and
# keywords given to functions that take none; self counts for methods.
import collections

calls = [
    ("len()", lambda: len()), ("len(1, 2)", lambda: len(1, 2)), ("len(obj=1)", lambda: len(obj=1)),
    ("bool(1, 2)", lambda: bool(1, 2)), ("bool(x=1)", lambda: bool(x=1)),
    ("getattr(1)", lambda: getattr(1)), ("getattr(1, 'a', 2, 3)", lambda: getattr(1, "a", 2, 3)),
    ("setattr(1, 2)", lambda: setattr(1, 2)), ("isinstance(1)", lambda: isinstance(1)),
    ("range()", lambda: range()), ("range(1, 2, 3, 4)", lambda: range(1, 2, 3, 4)),
    ("range(stop=3)", lambda: range(stop=3)), ("min()", lambda: min()), ("sorted()", lambda: sorted()),
    ("round(1, 2, 3)", lambda: round(1, 2, 3)), ("round(1.5, ndigits=1)", lambda: round(1.5, ndigits=1)),
    ("next()", lambda: next()), ("iter(1, 2, 3)", lambda: iter(1, 2, 3)), ("input(1, 2)", lambda: input(1, 2)),
    ("int('5', 10, 3)", lambda: int("5", 10, 3)), ("int('5', bas=10)", lambda: int("5", bas=10)),
    ("tuple(1, 2)", lambda: tuple(1, 2)), ("list(x=[])", lambda: list(x=[])), ("zip([], s=1)", lambda: zip([], s=1)),
    ("map(len)", lambda: map(len)), ("filter(len)", lambda: filter(len)), ("slice()", lambda: slice()),
    ("memoryview()", lambda: memoryview()), ("object(1)", lambda: object(1)),
    ("staticmethod()", lambda: staticmethod()), ("classmethod(1, 2)", lambda: classmethod(1, 2)),
    ("type(1, 2)", lambda: type(1, 2)), ("type(1, 2, 3, 4)", lambda: type(1, 2, 3, 4)),
    ("type(1, x=2)", lambda: type(1, x=2)), ("super(int)", lambda: super(int)),
    ("ValueError(x=1)", lambda: ValueError(x=1)), ("[].append()", lambda: [].append()),
    ("[].append(1, 2)", lambda: [].append(1, 2)), ("{}.pop()", lambda: {}.pop()),
    ("dict.get({}, 1, 2, 3)", lambda: dict.get({}, 1, 2, 3)), ("'a'.split(' ', 1, 2)", lambda: "a".split(" ", 1, 2)),
    ("'a'.split(sep=' ')", lambda: "a".split(sep=" ")), ("'a'.startswith('a', 0, 1, 2)", lambda: "a".startswith("a", 0, 1, 2)),
    ("collections.deque()", lambda: collections.deque()), ("compile('1')", lambda: compile("1")),
    ("exec('1', {}, {}, 1)", lambda: exec("1", {}, {}, 1)), ("sum([1], strt=2)", lambda: sum([1], strt=2)),
]
for text, fn in calls:
    try:
        fn()
        print(text, "-> answered")
    except TypeError as e:
        print(text, "->", e)
# An unbound native method fetched from its class checks its self argument.
for text, fn in [("str.join(1, [])", lambda: str.join(1, [])), ("list.append((), 1)", lambda: list.append((), 1)),
                 ("dict.keys([])", lambda: dict.keys([])), ("str.upper(b'a')", lambda: str.upper(b"a"))]:
    try:
        fn()
    except TypeError as e:
        print(text, "->", e)
print(str.join("-", ["a", "b"]), list.__len__ if False else len([1]))
