# list methods, operators and growth, each result shown with the list after
# it.
from _check import table
def mut(l, f):
    r = f(l)
    return r, l
table([lambda: mut([], lambda l: l.append(1)), lambda: mut([1], lambda l: l.extend([2, 3])),
       lambda: mut([1], lambda l: l.extend((2,))), lambda: mut([1], lambda l: l.extend('ab')),
       lambda: mut([1], lambda l: l.extend(range(3))), lambda: mut([1, 2], lambda l: l.extend(l)),
       lambda: mut([1, 2, 3], lambda l: l.insert(0, 9)), lambda: mut([1, 2], lambda l: l.insert(-10, 9)),
       lambda: mut([1, 2], lambda l: l.insert(10, 9)), lambda: mut([1, 2], lambda l: l.insert(-1, 9)),
       lambda: mut([1, 2, 3], lambda l: l.pop()), lambda: mut([1, 2, 3], lambda l: l.pop(0)),
       lambda: mut([1, 2, 3], lambda l: l.pop(-2)), lambda: mut([], lambda l: l.pop()),
       lambda: mut([1], lambda l: l.pop(1)), lambda: mut([1, 2, 1], lambda l: l.remove(1)),
       lambda: mut([1], lambda l: l.remove(2)), lambda: mut([1, 2, 3], lambda l: l.reverse()),
       lambda: mut([1, 2], lambda l: l.clear()), lambda: mut([1, [2]], lambda l: l.copy()),
       lambda: [1, 2, 1, 1].count(1), lambda: [1, 2, 3].index(3), lambda: [1, 2, 3].index(3, 0, 2),
       lambda: [1, 2, 3].index(2, -2), lambda: [1, 2, 3].index(4), lambda: [1, 2, 3, 2].index(2, 2),
       lambda: [1, 2.0, True].count(1), lambda: [[1], (1,)].index((1,)),
       lambda: list(), lambda: list('ab'), lambda: list((1, 2)), lambda: list(range(3)), lambda: list({1: 2}),
       lambda: list(1), lambda: [1, 2] + [3], lambda: [1, 2] + (3,), lambda: [0] * -1, lambda: [1, 2] * 2,
       lambda: 2 * [0], lambda: [1] * 0, lambda: [1, 2] == (1, 2), lambda: [1, 2] < [1, 2, 0],
       lambda: [1, 2] <= [1, 2], lambda: [2] > [1, 9], lambda: [1, 'a'] == [1, 'a'], lambda: [] < [],
       lambda: [1] < ['a'], lambda: len([1, 2]), lambda: bool([]), lambda: hash([]), lambda: 3 in [1, 2, 3],
       lambda: [1] in [[1]], lambda: [1, 2][5], lambda: [1, 2]['a']])
l = [1]
l += (2, 3)
l += 'x'
l *= 2
print(l)
for n in [0, 1, 2, 5, 17, 100]:
    l = []
    for i in range(n):
        l.append(i)
    for i in range(n // 2):
        l.pop()
    l.insert(0, -1)
    print(n, len(l), l[:3], l[-2:])
