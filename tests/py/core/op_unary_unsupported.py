# Unary operators, hash, len and the conversions on types that do not answer
# them: "unsupported type for" names the method and the type.
class Plain:
    pass


class Eq:
    def __eq__(self, other):
        return True


class NoHash:
    __hash__ = None


cases = [
    ("neg str", lambda: -"a"), ("pos list", lambda: +[1]), ("invert float", lambda: ~1.5),
    ("invert str", lambda: ~"a"), ("abs str", lambda: abs("a")), ("abs instance", lambda: abs(Plain())),
    ("neg instance", lambda: -Plain()), ("invert None", lambda: ~None), ("pos tuple", lambda: +(1,)),
    ("hash list", lambda: hash([])), ("hash dict", lambda: hash({})), ("hash set", lambda: hash(set())),
    ("hash bytearray", lambda: hash(bytearray(2))), ("hash eq-only class", lambda: hash(Eq())),
    ("hash with __hash__ None", lambda: hash(NoHash())), ("set of __hash__ None", lambda: {NoHash()}),
    ("hash tuple with list", lambda: hash((1, [2]))),
    ("len int", lambda: len(5)), ("len instance", lambda: len(Plain())), ("len None", lambda: len(None)),
    ("int of list", lambda: int([])), ("float of dict", lambda: float({})),
    ("complex of str list", lambda: complex([])),
    ("index with str", lambda: [1, 2]["a"]), ("index with float", lambda: (1, 2)[1.0]),
    ("str index with None", lambda: "ab"[None]),
]
for name, fn in cases:
    try:
        fn()
        print(name, "answered")
    except TypeError as e:
        print(name + ":", e)
print(hash(Plain()) == hash(Plain()), -True, ~False, abs(-True), +True)
