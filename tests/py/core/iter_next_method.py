# __next__ fetched from any iterator is a callable that advances it: list,
# tuple, str, range, dict and set iterators, enumerate, zip, map, filter,
# reversed, generators and iterator classes; iter() of an iterator is itself.
def gen():
    yield "g1"
    yield "g2"


class Own:
    def __init__(self):
        self.n = 0

    def __iter__(self):
        return self

    def __next__(self):
        self.n += 1
        if self.n > 2:
            raise StopIteration
        return "own%d" % self.n


makers = [lambda: iter([1, 2]), lambda: iter((3, 4)), lambda: iter("ab"), lambda: iter(range(5, 7)),
          lambda: iter({"k": 1, "j": 2}), lambda: iter({9, 8}), lambda: enumerate("xy"), lambda: zip("ab", "cd"),
          lambda: map(abs, [-1, -2]), lambda: filter(None, [0, 1, 2]), lambda: reversed([1, 2]), gen, Own,
          lambda: iter(bytearray(b"\x01\x02")), lambda: iter(b"\x05\x06")]
for make in makers:
    it = make()
    step = it.__next__
    got = [step()]
    got.append(step())
    try:
        step()
        tail = "more"
    except StopIteration:
        tail = "stopped"
    print(sorted(got, key=repr), tail, iter(it) is it)
