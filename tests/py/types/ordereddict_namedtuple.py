# OrderedDict keeps insertion order and prints with its type name; named
# tuples are tuples whose items are also attributes.
from collections import OrderedDict, namedtuple
from _check import show, table
o = OrderedDict()
o['a'] = 1
o['b'] = 2
o['c'] = 3
print(o, list(o), list(o.keys()), list(o.values()), list(o.items()), len(o))
o.move_to_end('a')
print(list(o))
o.move_to_end('a', False)
print(list(o))
o['b'] = 20
print(o)
print(o.popitem(), o)
del o['a']
print(o, repr(OrderedDict({'a': 1})), OrderedDict(), str(OrderedDict(x=[1])))
print(OrderedDict(a=1, b=2) == OrderedDict(b=2, a=1), OrderedDict(a=1) == OrderedDict(a=1), {1: 2} == OrderedDict({1: 2}))
p = OrderedDict()
for i in range(30):
    p[i % 7 * 10] = i
print(list(p.items()))
for k in [0, 20, 40]:
    del p[k]
p[0] = 'again'
print(list(p), p.copy() == p, type(p.copy()).__name__)
table([lambda: {}.move_to_end(1), lambda: OrderedDict().move_to_end(1), lambda: OrderedDict().popitem(),
       lambda: OrderedDict.fromkeys('ab', 0), lambda: OrderedDict([(2, 'x'), (1, 'y')]) | {0: 'z'}], True)
Point = namedtuple('Point', 'x y')
pt = Point(1, 2)
print(pt, pt.x, pt.y, pt[0], pt[-1], len(pt), pt == (1, 2), tuple(pt), list(pt), isinstance(pt, tuple))
print(Point(x=3, y=4), Point(5, y=6), pt + (3,), pt * 2, pt[:1], hash(pt) == hash((1, 2)))
P3 = namedtuple('P3', ['a', 'b', 'c'])
print(P3(1, 'two', [3]), P3._fields if hasattr(P3, '_fields') else '', repr(P3(a=1, c=3, b=2)))
x, y = pt
print(x, y, type(pt).__name__)
table([lambda: Point(1), lambda: Point(1, 2, 3), lambda: Point(1, z=2), lambda: pt.z, lambda: setattr(pt, 'x', 5),
       lambda: namedtuple(5, 'a'), lambda: Point(1, x=1)], True)
