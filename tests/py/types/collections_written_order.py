# OrderedDict called with one brace display of pairs keeps them in written
# order, whatever their keys hash to and however many there are (a
# comprehension or further arguments make an ordinary call, through a plain
# dict); named-tuple instances have tuple's count and index.
from collections import OrderedDict, namedtuple

k = 'key'
for o in [OrderedDict({'b': 1, 'a': 2}), OrderedDict({'b': 1, 'a': 2, }), OrderedDict({}),
          OrderedDict({'z': 0}), OrderedDict({k: 1, 'a': k, 3: None, 'b': [k], (1, 2): 0.5}),
          OrderedDict({'q': 1, 'p': 2, 'q': 3})]:
    print(list(o.items()), type(o).__name__)
seen = []


def note(x):
    seen.append(x)
    return x


OrderedDict({note('k1'): note('v1'), note('k2'): note('v2')})
print(sorted(seen))
for src in ["OrderedDict({'a': 1, 'b'})", "OrderedDict({'a', 'b': 1})"]:
    try:
        compile(src, 'src', 'eval')
        print(src, 'compiled')
    except SyntaxError:
        print(src, 'SyntaxError')

P = namedtuple('P', 'x y')
Q = namedtuple('Q', ['count', 'b'])
p = P(1, 1)


class R(P):
    def total(self):
        return self.x + self.y


r = R(3, 4)
for label, f in [('count', lambda: p.count(1)), ('count none', lambda: p.count(2)), ('index', lambda: P(5, 6).index(6)),
                 ('index start', lambda: P(1, 1).index(1, 1)), ('index miss', lambda: p.index(9)),
                 ('bound', lambda: getattr(p, 'index')(1)), ('hasattr', lambda: (hasattr(p, 'count'), hasattr(p, 'nope'))),
                 ('via class', lambda: P.count(p, 1)), ('subclass', lambda: (r.count(4), r.index(3), r.total())),
                 ('field wins', lambda: Q(7, 8).count), ('index of field', lambda: Q(7, 8).index(8)),
                 ('in dir', lambda: ('count' in dir(p), 'index' in dir(p), 'x' in dir(p))),
                 ('missing', lambda: p.z)]:
    try:
        print(label, f())
    except Exception as e:
        print(label, type(e).__name__)
