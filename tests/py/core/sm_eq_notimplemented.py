# __eq__ and __ne__ that answer NotImplemented hand the question to the other
# operand, and without an answer from either side identity decides; an
# exception from __eq__ or __hash__ passes out of the container operation
# that asked, leaving the container as it was.
class Shy:
    def __eq__(self, o):
        return NotImplemented


class Answers:
    def __eq__(self, o):
        return "answered"


class Boom:
    def __init__(self, when):
        self.when = when

    def __eq__(self, o):
        if self.when == "eq":
            raise ValueError("eq failed")
        return False

    def __hash__(self):
        if self.when == "hash":
            raise KeyError("hash failed")
        return 1

    def __lt__(self, o):
        raise IndexError("lt failed")


s = Shy()
print(s == s, s == Shy(), s != Shy(), s == 1, s == Answers(), Answers() == s, s != Answers())
lst = [1, Boom("eq"), 3]
d = {1: "one"}
for text, fn in [("index", lambda: lst.index(3)), ("count", lambda: lst.count(1)), ("in", lambda: 5 in lst),
                 ("remove", lambda: lst.remove(3)), ("dict store", lambda: d.__setitem__(Boom("hash"), 2)),
                 ("set add", lambda: {Boom("hash")}), ("sort", lambda: sorted([Boom(""), Boom("")])),
                 ("min", lambda: min(Boom(""), Boom(""))), ("dict get", lambda: d.get(Boom("hash"))),
                 ("eq in dict", lambda: {Boom("eq"): 1, Boom("eq"): 2})]:
    try:
        print(text, "->", fn())
    except (ValueError, KeyError, IndexError) as e:
        print(text, "->", type(e).__name__, e.args)
print(len(lst), lst[0], lst[2], d)
