# Containers containing each other: comparing them raises RuntimeError (the
# depth limit), never overruns the stack. Deeply nested ones may fit the
# stack (the sanitizer build has a larger one) or stop at the limit.
from _check import show
from collections import OrderedDict
a = [1]
b = [1]
a.append(b)
b.append(a)
t1 = [0]
t2 = [0]
t1[0] = (t2,)
t2[0] = (t1,)
d1 = {}
d2 = {}
d1[1] = d2
d2[1] = d1
o1 = OrderedDict()
o2 = OrderedDict()
o1[1] = o2
o2[1] = o1
s = []
s.append(s)
for case in (lambda: a == b, lambda: a < b, lambda: t1 == t2, lambda: d1 == d2, lambda: o1 == o2, lambda: a in b,
             lambda: sorted([a, b]), lambda: s == s, lambda: s.count(s), lambda: [s] == [s], lambda: repr(s)[:20],
             lambda: str(d1)[:5]):
    show(case, True)
x = ()
for i in range(3000):
    x = (x,)
f = frozenset()
try:
    for depth in range(1000):
        f = frozenset({f})
except RuntimeError:
    pass
def finishes(g):
    try:
        g()
    except RuntimeError:
        pass
    return True
print([finishes(g) for g in (lambda: hash(x), lambda: {x: 1}, lambda: x in {(): 1}, lambda: x == (x[0],),
                             lambda: len(repr(x)), lambda: hash(f))])
print('still running')
