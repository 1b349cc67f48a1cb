# Special methods that call themselves without end, reached through the
# operators and built-ins: each ends in the recursion error, never a crash,
# and the program goes on afterwards.
from _deep import report


class R:
    def __repr__(self):
        return "R(" + repr(self) + ")"

    def __str__(self):
        return "%s" % self

    def __eq__(self, other):
        return self == other

    def __hash__(self):
        return hash(self)

    def __getattr__(self, name):
        return self.other

    def __len__(self):
        return len(self)

    def __bool__(self):
        return bool(self)

    def __getitem__(self, i):
        return self[i]

    def __contains__(self, v):
        return v in self

    def __call__(self):
        return self()

    def __add__(self, o):
        return self + o

    def __lt__(self, o):
        return self < o

    def __iter__(self):
        return iter(self)

    def __neg__(self):
        return -self


class Prop:
    @property
    def p(self):
        return self.p


class Setter:
    def __setattr__(self, name, value):
        setattr(self, name, value)


r = R()
report([
    ("repr", lambda: repr(r)), ("str", lambda: str(r)), ("print", lambda: print(r)),
    ("format", lambda: "{}".format(r)), ("eq", lambda: r == 1), ("ne", lambda: r != 1),
    ("hash", lambda: hash(r)), ("dict key", lambda: {r: 1}), ("set add", lambda: {r}),
    ("getattr", lambda: r.missing), ("len", lambda: len(r)), ("bool", lambda: bool(r)),
    ("if", lambda: 1 if r else 0), ("subscript", lambda: r[0]), ("in", lambda: 1 in r),
    ("call", lambda: r()), ("add", lambda: r + 1), ("sorted", lambda: sorted([r, r])),
    ("iter", lambda: iter(r)), ("neg", lambda: -r), ("list index", lambda: [1, 2].index(r)),
    ("property", lambda: Prop().p), ("setattr", lambda: setattr(Setter(), "x", 1)),
])
print("after:", repr([1, 2]), hash(5), len("abc"))
