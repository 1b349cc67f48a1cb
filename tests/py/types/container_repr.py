# repr and str of nested containers holding text of every quoting kind.
VALUES = ['', "'", '"', '\'"', 'a\nb', '\\', 'é', b"'", b'"\x00', None, True, 0, -2**40, (), (1,), [], [[]], {}, {1: 'x'},
          set(), {3}, frozenset(), frozenset({'a'}), range(3), range(1, 9, 2), slice(1, None), bytearray(b'x"y')]
for v in VALUES:
    print(repr(v), str(v), repr([v]), repr((v,)), repr({0: v}) if True else '', str([v, v]))
print([VALUES[:6]], (VALUES[6:12],), {'k': VALUES[12:16]})
print(repr([(1, 'a'), {'b': (2,)}, [b'c', bytearray()]]))
print(str(['a', ('b', ['c', {'d': 'e'}])]), repr('x' * 3 + "'" * 2))
