# What special methods return is checked where the runtime relies on it: a
# length must be a non-negative int that fits a small int (so no consumer
# reads another object as a count), a truth value must be a bool, a hash an
# int (a big one is cut down), an int conversion an int.
class R:
    def __init__(self, v):
        self.v = v

    def __len__(self):
        return self.v

    def __getitem__(self, i):
        if i > 2:
            raise IndexError
        return i


class B:
    def __init__(self, v):
        self.v = v

    def __bool__(self):
        return self.v

    def __hash__(self):
        return self.v

    def __int__(self):
        return self.v


uses = [("len", len), ("bool", bool), ("reversed", lambda o: list(reversed(o))), ("bytes", bytes),
        ("bytearray", bytearray), ("list", list)]
for v in [2, True, -1, "x", None, 1.5, 2 ** 30, 2 ** 40]:
    row = []
    for name, use in uses:
        try:
            row.append(name + "=" + repr(use(R(v))))
        except (TypeError, ValueError, OverflowError) as e:
            row.append(name + ":" + type(e).__name__ + ": " + str(e))
    print(repr(v), "|", " | ".join(row))
for v in [True, False, 1, 0, None, "", 7, "x", 2 ** 40, 2.5]:
    row = []
    for name, use in [("bool", bool), ("if", lambda o: 1 if o else 0), ("not", lambda o: not o), ("hash", hash),
                      ("int", int)]:
        try:
            row.append(name + "=" + repr(use(B(v))))
        except TypeError as e:
            row.append(name + ":TypeError: " + str(e))
    print(repr(v), "|", " | ".join(row))
