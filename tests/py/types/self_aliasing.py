# Operations whose operand is the object itself, or a view over it.
from array import array
from _check import show
def iadd(x):
    x += x
    return x
def imul(x):
    x *= 3
    return x
def inplace(op):
    def run(x):
        if op == '-':
            x -= x
        elif op == '^':
            x ^= x
        elif op == '&':
            x &= x
        else:
            x |= x
        return sorted(x), type(x).__name__
    return run
def setslice(x, a, b, v):
    x[a:b] = v
    return x
for f in (iadd, imul):
    show(lambda: f([1, 2]))
    show(lambda: f(array('h', [1, 2])))
show(lambda: imul(bytearray(b'ab')))
for op in '-^&|':
    show(lambda: inplace(op)({1, 2}))
    show(lambda: inplace(op)(frozenset({1, 2})))
for name in ('difference_update', 'intersection_update', 'symmetric_difference_update', 'update'):
    s = {1, 2, 3}
    getattr(s, name)(s)
    print(name, sorted(s))
s = {1, 2}
print(sorted(s.union(s)), sorted(s.intersection(s)), sorted(s.difference(s)), sorted(s.symmetric_difference(s)),
      s.issubset(s), s.issuperset(s), s.isdisjoint(s), s == s, s < s)
d = {1: 2}
d.update(d)
print(d, d == d, dict(d))
l = [1, 2, 3]
l.extend(l)
print(l, l.count(l[0]), l.index(3), l == l, l < l)
l[1:2] = l
print(l)
for make in (lambda: bytearray(b'abcdefgh'), lambda: array('b', b'abcdefgh')):
    for a, b, va, vb in ((0, 4, 2, 6), (2, 6, 0, 4), (1, 3, 0, 8), (0, 8, 1, 3), (3, 3, 0, 2)):
        x = make()
        show(lambda: bytes(setslice(x, a, b, x[va:vb])))
    x = make()
    show(lambda: bytes(setslice(x, 2, 6, x)))
for a, b, va, vb in ((0, 4, 2, 6), (2, 6, 0, 4)):
    x = bytearray(b'abcdefgh')
    show(lambda: setslice(x, a, b, memoryview(x)[va:vb]))
