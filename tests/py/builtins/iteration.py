# all, any, enumerate, filter, map, zip, reversed, sorted, iter, next, range,
# len, max and min, against CPython.
print(all([]), all([1, 2]), all([1, 0, 2]), any([]), any([0, 0]), any([0, 3]))


def noisy(items, seen):
    for x in items:
        seen.append(x)
        yield x


for name, f, items in [("all", all, [1, 0, 2, 3]), ("any", any, [0, 5, 0, 6])]:
    seen = []
    print(name, f(noisy(items, seen)), "stopped after", seen)

print(list(enumerate("abc")), list(enumerate("ab", 10)), list(enumerate([], 3)))
print(list(filter(None, [0, 1, "", "x", None, [], [0]])), list(filter(lambda x: x % 2, range(10))))
print(list(map(abs, [-1, 2, -3])), list(map(lambda a, b: a * b, [1, 2, 3], [4, 5])), list(map(str, [])))
print(list(zip()), list(zip([1, 2, 3])), list(zip("ab", [1, 2, 3], (True, False))))
print(list(reversed([1, 2, 3])), list(reversed("abc")), list(reversed(range(5))), list(reversed(range(1, 10, 3))))
print(sorted([3, 1, 2]), sorted("cba"), sorted([3, 1, 2], reverse=True), sorted(["bb", "a", "ccc"], key=len))
print(sorted([(1, "b"), (0, "z"), (1, "a")]), sorted({3: 0, 1: 0}), sorted([], key=abs))
pairs = [(1, "x"), (0, "y"), (1, "z"), (0, "w")]
print(sorted(pairs, key=lambda p: p[0]), sorted(pairs, key=lambda p: p[0], reverse=True))

it = iter([1, 2])
print(next(it), next(it))
try:
    next(it)
except StopIteration:
    print("StopIteration at the end")


def gen():
    yield 1
    return "done"


g = gen()
next(g)
try:
    next(g)
except StopIteration as e:
    print("value", e.value)
print(type(iter(range(3))).__name__ == type(iter(range(3))).__name__, list(iter((4, 5))))

for r in [range(5), range(2, 9, 3), range(10, 0, -3), range(0), range(-5, -1), range(0, 10, 20)]:
    print(r, list(r), len(r), r[0] if len(r) else None, r[-1] if len(r) else None, 3 in r)
print(range(10)[2:8:2], list(range(10)[::-1]), bool(range(0)), bool(range(2)))
for bad in [(1, 2, 0), ("a",)]:
    try:
        range(*bad)
    except (ValueError, TypeError) as e:
        print(type(e).__name__)

print(len(""), len("héllo"), len(b"ab"), len([1]), len({1: 2}), len(set()), len(range(7)), len((1, 2)))
try:
    len(5)
except TypeError:
    print("len TypeError")

print(max(1, 2, 3), min(1, 2, 3), max([4, 9, 2]), min("hello"), max("b", "a", "c"))
print(max([], default=5), min([], default=None), max([1], default=5))
print(max([(1, "a"), (1, "b")], key=lambda t: t[0]), min([(1, "a"), (1, "b")], key=lambda t: t[0]))
print(max([-3, 2, -1], key=abs), min([-3, 2, -1], key=abs), max(-3, 2, key=abs), max("ab", "c", key=len))
for name, f in [("max", max), ("min", min)]:
    try:
        f([])
    except ValueError:
        print(name, "ValueError")
