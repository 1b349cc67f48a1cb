# Equality between a built-in value on either side and an instance whose
# __eq__ answers: the instance is asked whichever side it is on, also by
# membership, index and count, and != is the negation of its answer.
class Any:
    def __init__(self, tag):
        self.tag = tag

    def __eq__(self, o):
        log.append(self.tag)
        return True


log = []
a = Any("a")
vals = [1, "s", [1], (1,), None, 1.5, {1: 2}, {1}, b"b", 2**40, True, range(2), Any("b")]
print([v == a for v in vals], [a == v for v in vals], [v != a for v in vals])
print(log)
print([v in [a] for v in vals[:4]], [a in [v] for v in vals[:4]], [1, 2].index(a), (5,).count(a))
