# Iteration errors: objects that are not iterable, iterators that are not
# iterators, __iter__ returning something else, next() on non-iterators,
# and errors raised by __next__ or __getitem__ passing through the loop.
class IterReturnsInt:
    def __iter__(self):
        return 5


class IterReturnsPlain:
    def __iter__(self):
        return object()


class NextOnly:
    def __next__(self):
        return 1


class BadGetitem:
    def __getitem__(self, i):
        raise KeyError(i)


class FailingNext:
    def __iter__(self):
        return self

    def __next__(self):
        raise ValueError("from __next__")


cases = [
    ("for over int", lambda: [x for x in 5]), ("iter(None)", lambda: iter(None)),
    ("list(1.5)", lambda: list(1.5)), ("iter of class", lambda: iter(IterReturnsPlain)),
    ("next(5)", lambda: next(5)), ("next([])", lambda: next([])), ("next(object())", lambda: next(object())),
    ("__iter__ returns int", lambda: list(IterReturnsInt())),
    ("__iter__ returns plain object", lambda: list(IterReturnsPlain())),
    ("next on __next__-only", lambda: next(NextOnly())), ("iter on __next__-only", lambda: iter(NextOnly())),
    ("__getitem__ raising KeyError", lambda: list(BadGetitem())),
    ("__next__ raising ValueError", lambda: list(FailingNext())),
    ("unpack from __next__ raising", lambda: [a for a, b in [FailingNext()]]),
    ("sum over dict items of str", lambda: sum({"a": 1}.items())),
    ("in over non-iterable", lambda: 1 in IterReturnsInt()),
]
for text, fn in cases:
    try:
        print(text, "->", fn())
    except Exception as e:
        print(text, "->", type(e).__name__ + ":", e)
