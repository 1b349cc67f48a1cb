# enumerate, zip, map, filter, reversed, the __getitem__ iterator and the
# builtins that consume them.
from _check import table
table([lambda: list(enumerate('ab', 5)), lambda: list(enumerate([])), lambda: list(enumerate('xy')),
       lambda: list(zip([1, 2], 'a')), lambda: list(zip()), lambda: list(zip('ab', 'cd', 'ef')),
       lambda: list(map(pow, [2, 3], [2, 2])), lambda: list(map(str, (1, 2))), lambda: list(map(lambda a, b: a + b, 'ab', 'xyz')),
       lambda: list(filter(None, [0, 1, 2, '', 'a'])), lambda: list(filter(lambda x: x > 1, range(4))),
       lambda: list(reversed([1, 2, 3])), lambda: list(reversed('abc')), lambda: list(reversed((1, 2))),
       lambda: list(reversed(range(4))), lambda: reversed(iter([])), lambda: next(iter([])), lambda: next(iter([7])),
       lambda: list(iter((1, 2))), lambda: sum(x for x in range(5)), lambda: all([]), lambda: any([]),
       lambda: all([1, 0]), lambda: any([0, 2]), lambda: max([]), lambda: max([], default=5), lambda: max(1, 2, 3),
       lambda: max([(1, 'a'), (1, 'b')], key=lambda t: t[0]), lambda: min('bca'), lambda: min([3, 1], key=lambda x: -x),
       lambda: list(dict.fromkeys('ba')) if False else sorted(dict.fromkeys('ba')), lambda: [x * y for x, y in zip(range(3), range(3, 6))]])
class Seq:
    def __getitem__(self, i):
        if i >= 3:
            raise IndexError
        return i * 10
print(list(Seq()), [x for x in Seq()], 20 in Seq())
it = iter([1, 2, 3])
print(next(it), list(it), list(it))
l = [1, 2]
for x in l:
    if x < 4:
        l.append(x + 2)
print(l)
e = enumerate(zip('ab', map(abs, [-1, -2])))
print(list(e))
