# Loading, storing and deleting an item of a list or a tuple at every
# boundary of the index: both ends, one past each, the small-int limits and
# the big ints beyond, bools and int subclasses as the index, and subclasses
# of list and tuple with and without their own item methods.


class Int(int):
    pass


class Plain(list):
    pass


class PlainTuple(tuple):
    pass


class Logged(list):
    def __getitem__(self, i):
        return ("get", i)

    def __setitem__(self, i, v):
        print("  set", repr(i), v)

    def __delitem__(self, i):
        print("  del", repr(i))


class LoggedTuple(tuple):
    def __getitem__(self, i):
        return ("get", i)


def outcome(f):
    try:
        return f()
    except (IndexError, OverflowError):
        # Past a machine word the index raises OverflowError here, IndexError in CPython.
        return "out of range"
    except Exception as e:
        return type(e).__name__


def indices(n):
    edges = [0, 1, -1, n - 1, n, -n, -n - 1, n + 1]
    words = [2**30 - 1, 2**30, -(2**30), -(2**30) - 1, 2**31 - 1, 2**31, -(2**31), 2**62, -(2**100)]
    return edges + words + [True, False, Int(n - 1), Int(-n), Int(n), 1.0, "0", None]


def store(seq, i, v):
    seq[i] = v
    return list(seq)


def delete(seq, i):
    del seq[i]
    return list(seq)


for items in ([], [7], [10, 20, 30, 40, 50]):
    n = len(items)
    for make in (list, tuple, Plain, PlainTuple, Logged, LoggedTuple):
        seq = make(items)
        print(make.__name__, n, [outcome(lambda: seq[i]) for i in indices(n)])
    for make in (list, Plain, Logged):
        for i in indices(n):
            print(make.__name__, n, repr(i), outcome(lambda: store(make(items), i, -5)),
                  outcome(lambda: delete(make(items), i)))

# An index computed in the loop reaches every slot from both ends.
row = list(range(100, 140))
pairs = tuple((i, -i) for i in range(40))
print(sum(i * row[-1 - i] for i in range(40)), sum(pairs[i][0] * pairs[-1 - i][1] for i in range(40)))
for i in range(40):
    row[-1 - i] = row[i] * 2
print(row[:3], row[-3:])
